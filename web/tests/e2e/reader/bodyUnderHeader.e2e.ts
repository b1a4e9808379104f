// A message's header never stands over another message's body, however long
// the frame takes to load the next document. The frame's loads are held (the
// page's assignments of `srcdoc` wait until the test lets them go), so the
// slow load a busy machine gives is had on purpose: the reader is judged while
// the next document has not come, and when documents come late or out of order.
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEMO, startApp, type AppHarness } from '../support/service';
import { MESSAGE_FRAME, deliver, mailboxOf, startRemoteHost, type RemoteHost } from './helpers';

let app: AppHarness;
let remote: RemoteHost;
let token: string;
const ids: Record<'alpha' | 'bravo' | 'charlie', string> = { alpha: '', bravo: '', charlie: '' };

// Runs in the page before the application: a frame's `srcdoc` assignment is
// held while `hold` is on, and applied when the test lets it go; the frames'
// loads are counted as they reach the page.
const HOLD_FRAME_LOADS = `(() => {
  const own = Object.getOwnPropertyDescriptor(HTMLIFrameElement.prototype, 'srcdoc');
  const held = [];
  let loads = 0;
  document.addEventListener('load', (event) => { if (event.target instanceof HTMLIFrameElement) loads += 1; }, true);
  window.__frameLoads = {
    hold: false,
    held: () => held.length,
    loads: () => loads,
    releaseOne: (index) => {
      const [entry] = held.splice(index, 1);
      own.set.call(entry[0], entry[1]);
    },
  };
  Object.defineProperty(HTMLIFrameElement.prototype, 'srcdoc', {
    configurable: true,
    enumerable: true,
    get() { return own.get.call(this); },
    set(value) {
      if (window.__frameLoads.hold) held.push([this, value]);
      else own.set.call(this, value);
    },
  });
})()`;

beforeAll(async () => {
  app = await startApp();
  remote = await startRemoteHost();
  token = await app.token(DEMO.alice);
  const mailbox = await mailboxOf(app, token);
  const letter = (word: string, picture: boolean) =>
    `<p>${word} body of the letter.</p>${picture ? `<img src="${remote.url}/img/${word}.gif" alt="">` : ''}`;
  ids.alpha = await deliver(app, mailbox, { subject: 'Alpha', html: letter('Alpha', true) });
  ids.bravo = await deliver(app, mailbox, { subject: 'Bravo', html: letter('Bravo', true) });
  ids.charlie = await deliver(app, mailbox, { subject: 'Charlie', html: letter('Charlie', false) });
}, 120_000);

afterAll(async () => {
  await remote?.close();
  await app?.close();
});

interface FrameState {
  /** The message the frame names as painted, or null. */
  painted: string | null;
  text: string;
  held: number;
}

function frameState(page: Page): Promise<FrameState> {
  return page.evaluate((selector) => {
    const frame = document.querySelector<HTMLIFrameElement>(selector);
    const card = frame?.contentDocument?.querySelector<HTMLElement>('body > quorvelle-card');
    const loads = (window as unknown as { __frameLoads: { held: () => number } }).__frameLoads;
    return { painted: frame?.getAttribute('data-shown-message') ?? null, text: card?.innerText ?? '', held: loads.held() };
  }, MESSAGE_FRAME);
}

const frameLoads = (page: Page) => page.evaluate(() => (window as unknown as { __frameLoads: { loads: () => number } }).__frameLoads.loads());

async function painted(page: Page, id: string): Promise<void> {
  await page.locator(`${MESSAGE_FRAME}[data-shown-message="${id}"]`).waitFor({ state: 'attached', timeout: 60_000 });
}

async function openInPlace(page: Page, id: string, subject: string): Promise<void> {
  await page.evaluate((to) => {
    history.pushState(history.state, '', to);
    dispatchEvent(new PopStateEvent('popstate', { state: history.state }));
  }, `/mail/inbox/${id}`);
  await page.locator('[data-slot="message"] h1').filter({ hasText: subject }).waitFor({ timeout: 60_000 });
}

const setHold = (page: Page, hold: boolean) =>
  page.evaluate((on) => {
    (window as unknown as { __frameLoads: { hold: boolean } }).__frameLoads.hold = on;
  }, hold);

/** Lets the held loads go, the one at `index` of those held first. */
const releaseOne = (page: Page, index: number) =>
  page.evaluate((at) => (window as unknown as { __frameLoads: { releaseOne: (index: number) => void } }).__frameLoads.releaseOne(at), index);

/** The message's header and the message's own body once images are allowed (a document of another policy). */
async function showWithImages(page: Page, id: string, word: string): Promise<void> {
  await painted(page, id);
  await page.locator('[data-slot="remote-images-banner"] button').click();
  await page.locator('[data-slot="remote-images-banner"]').waitFor({ state: 'detached', timeout: 60_000 });
  await painted(page, id);
  await expect.poll(() => remote.hits.includes(`/img/${word}.gif`), { timeout: 60_000 }).toBe(true);
}

describe('the reader while the next document loads', () => {
  let context: BrowserContext | null = null;
  let page: Page;

  beforeAll(async () => {
    ({ context, page } = await app.open({ token, path: '/404' }));
    await context.addInitScript(HOLD_FRAME_LOADS);
    await page.goto(`${app.web.url}/mail/inbox/${ids.alpha}`);
  }, 120_000);

  afterAll(async () => {
    await context?.close();
  });

  it('shows nothing of the message before under the next one header until its document has come', async () => {
    await showWithImages(page, ids.alpha, 'Alpha');
    expect((await frameState(page)).text).toContain('Alpha body');
    // Bravo starts without images: its document cannot go into the shown one.
    await setHold(page, true);
    await openInPlace(page, ids.bravo, 'Bravo');
    await expect.poll(async () => (await frameState(page)).held, { timeout: 60_000 }).toBe(1);
    const waiting = await frameState(page);
    expect(waiting.text).not.toContain('Alpha');
    expect(waiting.painted).toBeNull();
    await setHold(page, false);
    await releaseOne(page, 0);
    await painted(page, ids.bravo);
    expect((await frameState(page)).text).toContain('Bravo body');
  }, 180_000);

  it('shows the last message when a document given before it comes after it', async () => {
    // Bravo again in a document of its own (images allowed); its load is held,
    // and Charlie is opened meanwhile: the frame is given two documents.
    await painted(page, ids.bravo);
    await setHold(page, true);
    await page.locator('[data-slot="remote-images-banner"] button').click();
    await expect.poll(async () => (await frameState(page)).held, { timeout: 60_000 }).toBe(1);
    await openInPlace(page, ids.charlie, 'Charlie');
    await expect.poll(async () => (await frameState(page)).held, { timeout: 60_000 }).toBe(2);
    expect((await frameState(page)).text).not.toContain('Bravo');
    await setHold(page, false);
    // Charlie's document first, and once it is shown, Bravo's, late.
    await releaseOne(page, 1);
    await painted(page, ids.charlie);
    expect((await frameState(page)).text).toContain('Charlie body');
    const loads = await frameLoads(page);
    await releaseOne(page, 0);
    // Bravo's document has loaded: the reader heard the same load event, in the same dispatch.
    await expect.poll(() => frameLoads(page), { timeout: 60_000 }).toBeGreaterThan(loads);
    await painted(page, ids.charlie);
    const last = await frameState(page);
    expect(last.text).toContain('Charlie body');
    expect(last.text).not.toContain('Bravo');
    expect(await page.locator('[data-slot="message"] h1').innerText()).toBe('Charlie');
  }, 180_000);
});
