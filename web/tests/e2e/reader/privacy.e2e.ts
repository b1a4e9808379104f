// A received message tells its sender nothing before consent: no host it
// names is looked up or connected to, however the markup is nested, encoded
// or styled, whatever the user hovers, presses or clicks; after consent only
// images load; links open only through the application's opener.
//
// How it is seen: Chromium runs with a persistent profile (an off-the-record
// profile never preconnects, so it would hide these faults) inside a private
// network namespace of its own (support/lookout.ts), where a stand-in resolver
// answers and writes down every lookup and listeners on ports 80 and 443 write
// down every connection; the static server and the contract service are
// carried in over Unix sockets. Only names of the corpus' domain resolve, so
// the browser's own background services connect nowhere and every connection
// seen is the corpus'. The engine's resolver is left as it is: a
// resolver rule would hide the lookups it replaces. Needs root for `unshare`.
import type { BrowserContext, ConsoleMessage, Frame, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchWithLookout, portOf, type Lookout, type NetworkEvent } from '../support/lookout';
import { recordOpens } from '../support/page';
import { DEMO, seedStorage, startApp, type AppHarness } from '../support/service';
import { deliver, mailboxOf, messageFrame, openPainted } from './helpers';
import { hostOf, privacyCorpus, TRACKER_DOMAIN } from './privacyCorpus';

let app: AppHarness;
let lookout: Lookout;
let context: BrowserContext;
let page: Page;
const ids = new Map<string, string>();
const opened: string[] = [];
const popups: string[] = [];
const consoleLines: string[] = [];

const named = (event: NetworkEvent) => event.kind === 'dns' && event.detail.split(' ')[0]!.endsWith(`.${TRACKER_DOMAIN}`);
const reached = (events: NetworkEvent[]) => events.filter((event) => named(event) || event.kind === 'tcp' || event.kind === 'http');

beforeAll(async () => {
  app = await startApp();
  const token = await app.token(DEMO.alice);
  const mailbox = await mailboxOf(app, token);
  for (const entry of privacyCorpus()) {
    ids.set(entry.name, await deliver(app, mailbox, { subject: entry.name, html: entry.html, text: entry.name, attachments: entry.attachments }));
  }
  lookout = await launchWithLookout([portOf(app.web.url), portOf(app.service.url)], TRACKER_DOMAIN);
  context = lookout.context;
  await seedStorage(context, { 'quorvelle.server': app.service.url, 'quorvelle.token': token });
  // The browser's opener stands for the shell's: it only records what it was asked to open.
  await recordOpens(context, opened);
  context.on('page', (popup) => popups.push(popup.url()));
  page = context.pages()[0] ?? (await context.newPage());
  page.on('console', (message: ConsoleMessage) => consoleLines.push(message.text()));
  await page.goto(`${app.web.url}/`);
}, 120_000);

afterAll(async () => {
  await lookout?.close();
  await app?.close();
});

// An image-map area has no box of its own: its image takes the pointer.
const POINTED = new Map([
  ['area', 'mapped'],
  ['cid-area', 'cid-mapped'],
]);

async function centre(frame: Frame, id: string): Promise<{ x: number; y: number } | null> {
  const box = await frame
    .locator(`#${POINTED.get(id) ?? id}`)
    .first()
    .boundingBox({ timeout: 1000 })
    .catch(() => null);
  return box === null ? null : { x: box.x + Math.min(10, box.width / 2), y: box.y + box.height / 2 };
}

/** Hovers, presses long, clicks, middle-clicks and (for links with a box) presses Enter on a link. */
async function useLink(frame: Frame, id: string): Promise<void> {
  const hover = await centre(frame, id);
  if (hover === null) return;
  await page.mouse.move(hover.x, hover.y);
  // A hover long enough for the engine to look a link's host up ahead, were it let.
  await page.waitForTimeout(400);
  // A long press: the engine preconnects on the press, well before the release. Moving
  // away while pressed would start a drag of the link instead.
  await page.mouse.down();
  await page.waitForTimeout(600);
  await page.mouse.up();
  const point = await centre(frame, id);
  if (point === null) return;
  await page.mouse.click(point.x, point.y);
  const again = await centre(frame, id);
  if (again === null) return;
  await page.mouse.click(again.x, again.y, { button: 'middle' });
  if (!POINTED.has(id)) {
    const focused = await frame
      .locator(`#${id}`)
      .first()
      .focus({ timeout: 1000 })
      .then(() => true)
      .catch(() => false);
    if (focused) await page.keyboard.press('Enter');
  }
  // A chance for what the engine does after a click (its preconnects come late).
  await page.waitForTimeout(200);
}

const LINKS: Record<string, string[]> = {
  'links to hover press and click': ['plain', 'self', 'secure', 'area', 'shadow', 'closed'],
  'cid links': ['cid-self', 'cid-blank', 'cid-area', 'cid-shadow'],
};

const OPENED: Record<string, string[]> = {
  'links to hover press and click': [
    `http://${hostOf('links to hover press and click', 'plain')}/`,
    `http://${hostOf('links to hover press and click', 'self')}/`,
    `https://${hostOf('links to hover press and click', 'secure')}/`,
    `http://${hostOf('links to hover press and click', 'area')}/`,
    `http://${hostOf('links to hover press and click', 'shadow')}/`,
    `http://${hostOf('links to hover press and click', 'closed')}/`,
  ],
};

const scriptsRan = () =>
  Promise.all(page.frames().map((frame) => frame.evaluate(() => (window as { __pwned?: number }).__pwned ?? 0).catch(() => 0)));

describe('before consent a message reaches no host it names', () => {
  it.each(privacyCorpus().map((entry) => entry.name))('%s', async (name) => {
    const before = (await lookout.events()).length;
    opened.length = 0;
    const id = ids.get(name)!;
    await openPainted(page, app.web.url, id);
    const frame = await messageFrame(page);
    // A moment for what the document fetches ahead, before and after the links are used.
    await page.waitForTimeout(600);
    for (const link of LINKS[name] ?? []) await useLink(frame, link);
    await page.waitForTimeout(800);

    const events = (await lookout.events()).slice(before);
    expect(reached(events)).toEqual([]);
    expect(popups).toEqual([]);
    expect(new URL(page.url()).pathname).toBe(`/mail/inbox/${id}`);
    expect(await scriptsRan()).toEqual(page.frames().map(() => 0));
    // The frame still shows the message document, not a page a link led it to.
    const shown = await messageFrame(page);
    expect(await shown.evaluate(() => document.documentElement.hasAttribute('data-quorvelle-document'))).toBe(true);
    // Web links open through the opener, each activation once, and nothing else does.
    expect(new Set(opened)).toEqual(new Set(OPENED[name] ?? []));
    // Every link is hovered and pressed with pauses the engine's prefetching needs.
  }, 180_000);
});

describe('inline parts', () => {
  it('show exactly the part named, and nothing is logged for one that never comes', async () => {
    consoleLines.length = 0;
    await openPainted(page, app.web.url, ids.get('cid collisions')!);
    const frame = await messageFrame(page);
    await expect.poll(() => frame.locator('#exact').getAttribute('src')).toMatch(/^blob:/);
    // A chance for a picture of a longer id to be filled in wrongly too.
    await page.waitForTimeout(500);
    expect(await frame.locator('#longer').getAttribute('src')).toBeNull();
    expect(await frame.locator('#missing').getAttribute('src')).toBeNull();
    expect(await frame.locator('#exact').evaluate((image: HTMLImageElement) => image.naturalWidth)).toBe(1);
    expect(consoleLines.filter((line) => /Content Security Policy/i.test(line))).toEqual([]);
  });
});

describe('after consent', () => {
  it('only images load', async () => {
    const name = 'after consent only images';
    const before = (await lookout.events()).length;
    await openPainted(page, app.web.url, ids.get(name)!);
    await messageFrame(page);
    const banner = page.locator('[data-slot="remote-images-banner"]');
    await banner.getByRole('button').click();
    await expect.poll(() => banner.count()).toBe(0);
    const host = hostOf(name);
    await expect
      .poll(async () => (await lookout.events()).slice(before).some((event) => event.kind === 'http' && event.detail === `${host} /img/consented.png`))
      .toBe(true);
    // A chance for anything but images to be asked for after consent.
    await page.waitForTimeout(1500);
    const requests = (await lookout.events())
      .slice(before)
      .filter((event) => event.kind === 'http')
      .map((event) => event.detail);
    expect(requests.filter((request) => !request.split(' ')[1]!.startsWith('/img/'))).toEqual([]);
    // The protocol-relative image is asked for as a secure address, as the real window must.
    const lookups = (await lookout.events()).slice(before).filter(named).map((event) => event.detail.split(' ')[0]);
    expect(lookups).toContain(hostOf(name, 'relative'));
    expect(requests).not.toContain(`${hostOf(name, 'relative')} /img/relative.png`);
  });
});
