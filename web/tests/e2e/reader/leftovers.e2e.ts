// Opening message after message in Chromium leaves nothing behind: one frame,
// the shown message's inline image as the only live object URL, and no
// documents, nodes or listeners piling up from one round of opens to the next.
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, expect, it } from 'vitest';
import { DEMO, startApp, type AppHarness } from '../support/service';
import { COUNT_OBJECT_URLS, MESSAGE_FRAME, deliverWithInlineImages, mailboxOf, pageLeftovers } from './helpers';

const MESSAGES = 6;
// Down and back up again: after a round the same message is shown, coming from the same side.
const ROUND = 2 * (MESSAGES - 1);

let app: AppHarness;
let token: string;
let mailbox: string;
let opened: { context: BrowserContext; page: Page } | null = null;

beforeAll(async () => {
  app = await startApp();
  token = await app.token(DEMO.alice);
  mailbox = await mailboxOf(app, token);
});

afterEach(async () => {
  await opened?.context.close();
  opened = null;
});

afterAll(async () => {
  await app?.close();
});

/** The subject shown in the message frame once its body and its inline image are in. */
const shownBody = (page: Page) =>
  page.evaluate((selector) => {
    const doc = document.querySelector<HTMLIFrameElement>(selector)?.contentDocument;
    const image = doc?.querySelector('img');
    if (!doc?.documentElement || image === null || image === undefined || !image.src.startsWith('blob:')) return null;
    return doc.querySelector('h2')?.textContent ?? null;
  }, MESSAGE_FRAME);

it('leaves one frame, one object URL and no growing documents, nodes or listeners after rounds of opens', async () => {
  const ids = await deliverWithInlineImages(app, mailbox, {
    label: 'Round',
    count: MESSAGES,
    side: 32,
    paragraph: 'Some text of a letter. '.repeat(20),
  });
  opened = await app.open({ token, path: `/mail/inbox/${ids[0]}` });
  const { context, page } = opened;
  await context.addInitScript(COUNT_OBJECT_URLS);
  await page.reload();
  await expect.poll(() => shownBody(page), { timeout: 10_000 }).toBe(`Round ${MESSAGES - 1}`);
  const cdp = await context.newCDPSession(page);

  let position = 0;
  let direction = 1;
  async function openNext(): Promise<void> {
    if (position + direction < 0 || position + direction >= ids.length) direction = -direction;
    position += direction;
    await page.keyboard.press(direction > 0 ? 'j' : 'k');
    await expect.poll(() => shownBody(page), { timeout: 10_000 }).toBe(`Round ${MESSAGES - 1 - position}`);
  }

  // The first round warms caches; the counts after it are the base line.
  for (let open = 0; open < ROUND; open += 1) await openNext();
  const before = await pageLeftovers(cdp, page);
  for (let open = 0; open < 3 * ROUND; open += 1) await openNext();
  const after = await pageLeftovers(cdp, page);

  expect(after.frames).toBe(1);
  expect(after.objectUrls).toBe(1);
  expect(before.objectUrls).toBe(1);
  // A frame document kept alive per open would add several documents, dozens
  // of nodes and its listeners over thirty opens.
  expect(after.documents).toBeLessThanOrEqual(before.documents);
  expect(after.nodes).toBeLessThanOrEqual(before.nodes + 20);
  expect(after.listeners).toBeLessThanOrEqual(before.listeners + 5);
});
