// The reader as a new user meets it, in Chromium against the contract service:
// remote images and consent, a conversation, previews, saving a file, and
// quick switches between messages with inline images.
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { DEMO, startApp, type AppHarness } from '../support/service';
import {
  MESSAGE_FRAME,
  deliver,
  mailboxOf,
  messageFrame,
  onePagePdf,
  pngOfSize,
  startRemoteHost,
  type RemoteHost,
} from './helpers';

let app: AppHarness;
let remote: RemoteHost;
let token: string;
let mailbox: string;
let opened: { context: BrowserContext; page: Page } | null = null;

beforeAll(async () => {
  app = await startApp();
  remote = await startRemoteHost();
  token = await app.token(DEMO.alice);
  mailbox = await mailboxOf(app, token);
});

afterEach(async () => {
  await opened?.context.close();
  opened = null;
});

afterAll(async () => {
  await app?.close();
  await remote?.close();
});

async function openApp(path: string): Promise<Page> {
  opened = await app.open({ token, path });
  return opened.page;
}

async function setRemoteImages(on: boolean): Promise<void> {
  await app.rest(token, '/me/settings', { method: 'PATCH', body: { loadRemoteImages: on } });
}

// The page's policy keeps `fetch` away from object URLs; an image tells whether one still stands.
const objectUrlAlive = (page: Page, url: string) =>
  page.evaluate(
    (address) =>
      new Promise<boolean>((resolve) => {
        const probe = new Image();
        probe.onload = () => resolve(true);
        probe.onerror = () => resolve(false);
        probe.src = address;
      }),
    url,
  );

const banner = (page: Page) => page.locator('[data-slot="remote-images-banner"]');
const row = (page: Page, id: string) => page.locator(`[data-row-id="${id}"]`);

describe('remote images', () => {
  it('are blocked behind a banner, load for that message on request, and are blocked again in the next one', async () => {
    const first = await deliver(app, mailbox, { subject: 'Newsletter one', html: `<p>One</p><img src="${remote.url}/img/one.png">` });
    const second = await deliver(app, mailbox, { subject: 'Newsletter two', html: `<p>Two</p><img src="${remote.url}/img/two.png">` });
    remote.hits.length = 0;

    const page = await openApp(`/mail/inbox/${first}`);
    await page.locator('[data-slot="message"]').waitFor();
    await messageFrame(page);
    await expect.poll(() => banner(page).isVisible()).toBe(true);
    expect(await banner(page).innerText()).toContain('Remote images are blocked to protect your privacy.');
    expect(remote.hits).toEqual([]);

    await banner(page).getByRole('button', { name: 'Load remote images' }).click();
    await expect.poll(() => remote.hits).toEqual(['/img/one.png']);
    expect(await banner(page).count()).toBe(0);
    const frame = await messageFrame(page);
    await expect.poll(() => frame.evaluate(() => document.querySelector('img')?.naturalWidth ?? 0)).toBe(1);

    await row(page, second).click();
    await expect.poll(() => page.locator('h1').first().innerText()).toBe('Newsletter two');
    await messageFrame(page);
    await expect.poll(() => banner(page).isVisible()).toBe(true);

    // Back to the first one: consent is not remembered either.
    await row(page, first).click();
    await expect.poll(() => page.locator('h1').first().innerText()).toBe('Newsletter one');
    await messageFrame(page);
    await expect.poll(() => banner(page).isVisible()).toBe(true);
    // A chance for a blocked image to load after all.
    await page.waitForTimeout(300);
    expect(remote.hits).toEqual(['/img/one.png']);
  });

  it('load without asking when the setting is on', async () => {
    const id = await deliver(app, mailbox, { subject: 'Allowed', html: `<img src="${remote.url}/img/allowed.png">` });
    remote.hits.length = 0;
    await setRemoteImages(true);
    const page = await openApp(`/mail/inbox/${id}`);
    await page.locator('[data-slot="message"]').waitFor();
    await messageFrame(page);
    await expect.poll(() => remote.hits).toEqual(['/img/allowed.png']);
    expect(await banner(page).count()).toBe(0);
    await setRemoteImages(false);
  });
});

describe('conversations', () => {
  it('open with the last message expanded, expand all and collapse back to the last', async () => {
    const threadId = 'thr-reader-e2e';
    const ids: string[] = [];
    for (const [index, subject] of ['Plan', 'Re: Plan', 'Re: Plan'].entries()) {
      ids.push(await deliver(app, mailbox, { subject, threadId, html: `<p>Part ${index + 1}</p>`, text: `Part ${index + 1}` }));
    }
    // Read, so only the last one opens expanded.
    await app.rest(token, '/mail/messages/actions', { method: 'POST', body: { ids, action: 'read' } });
    const page = await openApp(`/mail/inbox/${ids[2]}`);
    const conversation = page.locator('[data-slot="conversation"]');
    await conversation.waitFor();
    expect(await conversation.innerText()).toContain('3 messages in conversation');
    const cards = conversation.locator('[data-message]');
    await expect.poll(() => cards.count()).toBe(3);
    const expanded = () => conversation.locator('[data-message][data-expanded]').evaluateAll((nodes) => nodes.map((node) => node.getAttribute('data-message')));
    expect(await expanded()).toEqual([ids[2]]);
    await expect.poll(() => page.locator(MESSAGE_FRAME).count()).toBe(1);

    const toggle = conversation.locator('[data-slot="toggle-all"]');
    expect((await toggle.innerText()).trim()).toBe('Expand all');
    await toggle.click();
    await expect.poll(() => page.locator(MESSAGE_FRAME).count()).toBe(3);
    expect((await toggle.innerText()).trim()).toBe('Collapse all');
    const firstBody = await messageFrame(page, 0);
    expect(await firstBody.evaluate(() => document.body.innerText.trim())).toBe('Part 1');

    await toggle.click();
    expect(await expanded()).toEqual([ids[2]]);
  });
});

describe('attachments', () => {
  it('preview an image and a PDF sent with a generic type and an upper-case name, and release them on close', async () => {
    const id = await deliver(app, mailbox, {
      subject: 'Files',
      html: '<p>Files attached</p>',
      attachments: [
        { filename: 'photo.png', contentType: 'image/png', data: pngOfSize(40, 30) },
        { filename: 'SCAN.PDF', contentType: 'application/octet-stream', data: onePagePdf('Scanned page') },
      ],
    });
    const page = await openApp(`/mail/inbox/${id}`);
    const list = page.locator('[data-slot="attachments"]');
    await list.waitFor();
    const dialog = page.locator('[data-slot="attachment-preview"]');

    await list.getByRole('button', { name: /photo\.png/ }).click();
    const picture = dialog.locator('img[alt="photo.png"]');
    await picture.waitFor();
    expect(await objectUrlAlive(page, (await picture.getAttribute('src'))!)).toBe(true);
    await expect.poll(() => picture.evaluate((img) => (img as HTMLImageElement).naturalWidth)).toBe(40);
    const imageUrl = (await picture.getAttribute('src'))!;
    expect(imageUrl.startsWith('blob:')).toBe(true);
    await dialog.getByRole('button', { name: 'Close' }).click();
    await expect.poll(() => dialog.count()).toBe(0);
    expect(await objectUrlAlive(page, imageUrl)).toBe(false);

    await list.getByRole('button', { name: /SCAN\.PDF/ }).click();
    const pdf = dialog.locator('iframe[title="SCAN.PDF"]');
    await pdf.waitFor();
    const pdfUrl = (await pdf.getAttribute('src'))!;
    expect(pdfUrl.startsWith('blob:')).toBe(true);
    // The browser's PDF viewer takes the document, whatever type it was sent with.
    await expect.poll(() => page.frames().some((frame) => frame.url().startsWith('chrome-extension://'))).toBe(true);
    await page.keyboard.press('Escape');
    await expect.poll(() => dialog.count()).toBe(0);
  });

  it('save a plain file through a download, with a spinner while it downloads', async () => {
    const id = await deliver(app, mailbox, {
      subject: 'Archive',
      html: '<p>Archive attached</p>',
      attachments: [{ filename: 'bundle.zip', contentType: 'application/zip', data: Buffer.from('PK\u0003\u0004 not really').toString('base64') }],
    });
    const page = await openApp(`/mail/inbox/${id}`);
    const button = page.locator('[data-slot="attachments"]').getByRole('button', { name: /bundle\.zip/ });
    await button.waitFor();
    // The file's answer is held until the spinner has been seen.
    await app.control('hold', { path: `/mail/messages/${id}/parts/*`, times: 1 });
    const download = page.waitForEvent('download');
    await button.click();
    await expect.poll(() => button.isDisabled()).toBe(true);
    expect(await button.locator('[data-slot="spinner"]').count()).toBe(1);
    await expect.poll(async () => ((await app.control('held')) as { held: number }).held).toBe(1);
    await app.control('release', {});
    expect((await download).suggestedFilename()).toBe('bundle.zip');
    await expect.poll(() => button.isDisabled()).toBe(false);
    expect(await page.locator('[data-slot="attachment-preview"]').count()).toBe(0);
  });
});

describe('switching quickly', () => {
  it('never shows the inline images of one message in another', async () => {
    const inline = (width: number) => ({ filename: 'logo.png', contentType: 'image/png', data: pngOfSize(width, 10), inline: true, contentId: 'logo@test' });
    const slow = await deliver(app, mailbox, { subject: 'Slow logo', html: '<img src="cid:logo@test">', attachments: [inline(50)] });
    const quick = await deliver(app, mailbox, { subject: 'Quick logo', html: '<img src="cid:logo@test">', attachments: [inline(20)] });
    const page = await openApp('/mail/inbox');
    await row(page, slow).waitFor();
    // The slow message's picture is answered only once the quick one is shown.
    await app.control('hold', { path: `/mail/messages/${slow}/parts/*`, times: 1 });
    await row(page, slow).click();
    await page.locator('[data-slot="message"]').waitFor();
    await expect.poll(async () => ((await app.control('held')) as { held: number }).held).toBe(1);
    await row(page, quick).click();
    await expect.poll(() => page.locator('h1').first().innerText()).toBe('Quick logo');
    const frame = await messageFrame(page);
    await expect.poll(() => frame.evaluate(() => document.querySelector('img')?.naturalWidth ?? 0)).toBe(20);
    const late = page.waitForResponse((response) => new URL(response.url()).pathname.startsWith(`/api/v1/mail/messages/${slow}/parts/`));
    await app.control('release', {});
    await late;
    // The page has had its turn with the late picture: two frames drawn after it came.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const shown = await messageFrame(page);
    expect(await shown.evaluate(() => document.querySelector('img')?.naturalWidth ?? 0)).toBe(20);
    expect(await page.locator(MESSAGE_FRAME).count()).toBe(1);
  });
});

describe('a long plain-text body', () => {
  it('shows its first screen, then every line of it in order, and the frame grows to hold them', async () => {
    const lines = Array.from({ length: 1800 }, (_, i) => (i % 9 === 0 ? '' : i % 10 === 0 ? `> quoted ${i}` : `line ${i} of a long text, see https://example.com/${i}`));
    const text = lines.join('\n').slice(0, 99_000);
    const id = await deliver(app, mailbox, { subject: 'Long text', text });
    const page = await openApp(`/mail/inbox/${id}`);
    const frame = await messageFrame(page);
    // The whole text in the end, as one text would show it: every line, in order, quotes quoted.
    await frame.waitForFunction((last) => document.body.innerText.includes(last), text.split('\n').at(-1)!, { timeout: 30_000 });
    const shown = await frame.evaluate(() => document.body.innerText.replace(/\u00a0/g, '').split('\n').filter((line) => line.trim() !== ''));
    const wanted = text.split('\n').map((line) => line.replace(/^(?:>\s?)+/, '')).filter((line) => line.trim() !== '');
    expect(shown).toEqual(wanted);
    expect(await frame.locator('blockquote').count()).toBe(text.split('\n').filter((line) => line.startsWith('>')).length);
    // Its links are the reader's own, each a link.
    expect(await frame.locator('a[href^="about:blank#quorvelle-link-"]').count()).toBe(text.match(/https:\/\/example\.com\/\d+/g)!.length);
    await expect
      .poll(async () => Number.parseFloat((await page.locator(MESSAGE_FRAME).getAttribute('style')) ?.match(/height:\s*([\d.]+)px/)?.[1] ?? '0'))
      .toBeGreaterThan(await frame.evaluate(() => document.body.querySelector('.quorvelle-plain')!.getBoundingClientRect().height - 1));
  });
});
