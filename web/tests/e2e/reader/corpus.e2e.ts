// The hostile corpus in Chromium against the contract service: no script of
// a message runs, nothing remote loads before consent and only images after
// it, links open only through the application, and the page stays where it is.
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { recordOpens } from '../support/page';
import { DEMO, startApp, type AppHarness } from '../support/service';
import { hostileCorpus } from './corpus';
import { deliver, mailboxOf, messageFrame, openMessage, openPainted, startRemoteHost, type RemoteHost } from './helpers';

let app: AppHarness;
let remote: RemoteHost;
let token: string;
let mailbox: string;
let context: BrowserContext;
let page: Page;
const popups: string[] = [];
const opened: string[] = [];
const ids = new Map<string, string>();

const CLICKED = ['js', 'data', 'submit', 'ping', 'top', 'blank', 'area', 'nested'];

beforeAll(async () => {
  app = await startApp();
  remote = await startRemoteHost();
  token = await app.token(DEMO.alice);
  mailbox = await mailboxOf(app, token);
  for (const entry of hostileCorpus(remote.url)) ids.set(entry.name, await deliver(app, mailbox, { subject: entry.name, html: entry.html, text: entry.name }));
  ({ context, page } = await app.open({ token }));
  // The browser's opener stands for the shell's: it only records what it was asked to open.
  await recordOpens(context, opened);
  context.on('page', (opened) => popups.push(opened.url()));
});

afterAll(async () => {
  await context?.close();
  await app?.close();
  await remote?.close();
});

async function clickEverything(page: Page): Promise<void> {
  const frames = page.frames().filter((frame) => frame !== page.mainFrame());
  for (const frame of frames) {
    for (const id of CLICKED) {
      const element = await frame.$(`#${id}`).catch(() => null);
      if (element === null) continue;
      if (id === 'area') {
        // The area has no box of its own; the mapped image receives the click.
        await frame.click('#mapped', { position: { x: 10, y: 10 } });
      } else {
        await element.click({ timeout: 2000 });
      }
    }
  }
  // A chance for what a click would set off (a navigation, a load) to happen.
  await page.waitForTimeout(300);
}

const scriptsRan = (page: Page) =>
  Promise.all(page.frames().map((frame) => frame.evaluate(() => (window as { __pwned?: number }).__pwned ?? 0).catch(() => 0)));

describe('received mail is hostile', () => {
  it.each(hostileCorpus('http://remote.invalid').map((entry) => entry.name))('%s: nothing runs or loads, the page stays', async (name) => {
    const id = ids.get(name)!;
    const address = `/mail/inbox/${id}`;
    await openPainted(page, app.web.url, id);
    const frame = await messageFrame(page);
    // A moment for what the document would load or run by itself, before everything is clicked.
    await page.waitForTimeout(400);
    await clickEverything(page);

    expect(remote.hits).toEqual([]);
    expect(await scriptsRan(page)).toEqual(page.frames().map(() => 0));
    expect(new URL(page.url()).pathname).toBe(address);
    expect(popups).toEqual([]);
    // The frame still shows the message document, not a page it was sent to.
    expect(await frame.evaluate(() => document.documentElement.hasAttribute('data-quorvelle-document'))).toBe(true);
  });

  it('hands web links, also those of image maps, to the opener and nothing else', async () => {
    // A nested frame goes with its document, links and all.
    expect([...opened].sort()).toEqual(['area', 'blank', 'pinged', 'top'].map((path) => `${remote.url}/${path}`).sort());
  });

  // Opens every message of the corpus in turn, each a full load of the page: a busy machine
  // needs far more than one test's usual minute for all of them.
  it('shows the banner for every kind of remote image and, after consent, loads images and nothing else', async () => {
    const withBanner: string[] = [];
    for (const entry of hostileCorpus(remote.url)) {
      // Painted, the message shows its banner if it has one.
      await openPainted(page, app.web.url, ids.get(entry.name)!);
      await messageFrame(page);
      const banner = page.locator('[data-slot="remote-images-banner"]');
      if (!(await banner.isVisible())) continue;
      withBanner.push(entry.name);
      await banner.getByRole('button').click();
      await expect.poll(() => banner.count()).toBe(0);
      // Long enough for a refresh of one second to have gone off.
      await page.waitForTimeout(1300);
    }
    expect(withBanner).toEqual(expect.arrayContaining(['remote images', 'CSS reaching out', 'fetching ahead after consent']));
    expect(remote.hits.filter((path) => !path.startsWith('/img/'))).toEqual([]);
    expect(new Set(remote.hits)).toEqual(
      new Set(
        // A protocol-relative image is asked for over https, which this plain server does not answer.
        ['src', 'srcset', 'picture', 'poster', 'svg-image', 'table', 'input', 'css-bg', 'image-set', 'consent'].map(
          (name) => `/img/${name}.png`,
        ),
      ),
    );
    expect(await scriptsRan(page)).toEqual(page.frames().map(() => 0));
  }, 300_000);
});

describe('the frame', () => {
  it('keeps a message that covers its whole viewport inside the reader', async () => {
    await openMessage(page, app.web.url, ids.get('CSS covering the page')!);
    await messageFrame(page);
    const toolbar = await page.locator('[data-slot="reader-toolbar"]').boundingBox();
    const hit = await page.evaluate(
      ({ x, y }) => document.elementFromPoint(x, y)?.closest('[data-slot="reader-toolbar"]') !== null,
      { x: toolbar!.x + toolbar!.width / 2, y: toolbar!.y + toolbar!.height / 2 },
    );
    expect(hit).toBe(true);
  });

  it('is sandboxed without scripts, with its policy and without the received meta and link elements', async () => {
    await openMessage(page, app.web.url, ids.get('loosening policy')!);
    const frame = await messageFrame(page);
    expect(await page.locator('iframe[title="message"]').getAttribute('sandbox')).toBe('allow-same-origin allow-popups');
    const metas = await frame.evaluate(() => Array.from(document.querySelectorAll('meta, link'), (element) => element.outerHTML));
    expect(metas).toEqual([
      '<meta charset="utf-8">',
      expect.stringMatching(/^<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data: blob:;/),
      '<meta http-equiv="x-dns-prefetch-control" content="off">',
      '<meta name="referrer" content="no-referrer">',
    ]);
  });
});
