// A start with a stored session paints the first rows the page pictured last
// time before the application runs, and hands them over to the list without
// any change on screen; the picture is only ever the signed-in user's own,
// and received text in it stays text.
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { DEMO, startApp, type AppHarness } from '../support/service';

const PICTURE = 'quorvelle.startRows';
const HOSTILE_SUBJECT = '<img src=x onerror="window.__hostile=1">Quarterly <b>figures</b>';
const HOSTILE_SENDER = '<svg onload="window.__hostile=2">Mallory';

let app: AppHarness;
let token: string;

beforeAll(async () => {
  app = await startApp();
  token = await app.token(DEMO.alice);
  const [first] = await app.rest<Array<{ email: string }>>(token, '/mail/accounts');
  await app.control('deliver', {
    to: first!.email,
    subject: HOSTILE_SUBJECT,
    from: { name: HOSTILE_SENDER, email: 'mallory@example.test' },
    text: 'Open me',
    notify: false,
  });
});

// A held answer is let go even when a test fails before it lets it go itself.
afterEach(async () => {
  await app?.control('release', {});
});

afterAll(async () => {
  await app?.close();
});

/** A page signed in as Alice that has pictured its first rows. */
async function pictured(): Promise<{ page: Page; close: () => Promise<void> }> {
  const { page, context } = await app.open({ token, path: '/mail' });
  await page.waitForSelector('[data-pane="list"] [data-id]', { timeout: 20_000 });
  await expect.poll(() => page.evaluate((key) => localStorage.getItem(key) !== null, PICTURE), { timeout: 15_000 }).toBe(true);
  return { page, close: () => context.close() };
}

function listAsked(page: Page): Promise<unknown> {
  return page.waitForResponse((response) => new URL(response.url()).pathname === '/api/v1/mail/messages', { timeout: 30_000 });
}

/**
 * How many pixels of two pictures differ by more than two levels in a colour: the page's blurred
 * backdrop may come out one level apart from one paint to the next, which no eye can see.
 */
function visiblyChanged(page: Page, before: Buffer, after: Buffer): Promise<number> {
  return page.evaluate(
    async ([one, other]) => {
      const pixels = async (base64: string) => {
        // Decoded here: the page's policy lets no data: address be fetched.
        const bytes = Uint8Array.from(atob(base64), (char) => char.charCodeAt(0));
        const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
        const canvas = new OffscreenCanvas(image.width, image.height);
        const context = canvas.getContext('2d')!;
        context.drawImage(image, 0, 0);
        return context.getImageData(0, 0, image.width, image.height).data;
      };
      const [a, b] = await Promise.all([pixels(one!), pixels(other!)]);
      if (a.length !== b.length) return Math.max(a.length, b.length) / 4;
      let changed = 0;
      for (let i = 0; i < a.length; i += 4) {
        if (Math.max(Math.abs(a[i]! - b[i]!), Math.abs(a[i + 1]! - b[i + 1]!), Math.abs(a[i + 2]! - b[i + 2]!)) > 2) changed += 1;
      }
      return changed;
    },
    [before.toString('base64'), after.toString('base64')],
  );
}

/** Holds the next answer of the list until `release`: the stored rows stay up until the test has read them. */
async function holdList(): Promise<void> {
  await app.control('hold', { method: 'GET', path: '/mail/messages*', times: 1 });
}

async function listHeld(): Promise<void> {
  await expect.poll(async () => ((await app.control('held')) as { held: number }).held, { timeout: 30_000 }).toBe(1);
}

describe('stored rows at start', () => {
  it('are on screen before the list is answered, and the list region does not change when it is', async () => {
    const { page, close } = await pictured();
    await holdList();
    const answered = listAsked(page);
    let answerIn = false;
    void answered.then(() => (answerIn = true));
    await page.reload({ waitUntil: 'commit' });
    await page.waitForSelector('#start-rows [class]', { state: 'attached', timeout: 30_000 });
    await listHeld();
    const { box, text } = await page.evaluate(() => {
      const layer = document.getElementById('start-rows')!;
      const rect = layer.getBoundingClientRect();
      // The scroll bar's strip is left out: it may fade in and out by itself.
      return { box: { x: rect.x, y: rect.y, width: rect.width - 14, height: rect.height }, text: layer.textContent ?? '' };
    });
    expect(text).toContain('Quarterly');
    const before = await page.screenshot({ clip: box, animations: 'disabled' });
    expect(answerIn).toBe(false);
    await app.control('release', {});
    await answered;
    // The list's own rows took over from the picture.
    await page.waitForSelector('#start-rows', { state: 'detached', timeout: 30_000 });
    // A moment for a late change of the list's own rows to show in the second picture.
    await page.waitForTimeout(500);
    const after = await page.screenshot({ clip: box, animations: 'disabled' });
    expect(await visiblyChanged(page, before, after)).toBe(0);
    await close();
  });

  it('goes only once the start-up splash under it has faded out', async () => {
    const { page, close } = await pictured();
    // Whether the splash was still in the page when the picture left it: the picture lies above
    // the splash, so taking it away earlier uncovers the fading splash over the rows.
    await page.addInitScript(() => {
      const seen = window as { __splashAtHandOver?: boolean };
      new MutationObserver((changes) => {
        for (const change of changes) {
          for (const node of change.removedNodes) {
            if (node instanceof HTMLElement && node.id === 'start-rows') {
              seen.__splashAtHandOver = document.getElementById('startup-splash') !== null;
            }
          }
        }
      }).observe(document, { childList: true, subtree: true });
    });
    await page.reload({ waitUntil: 'commit' });
    await page.waitForSelector('#start-rows [class]', { state: 'attached', timeout: 10_000 });
    await page.waitForSelector('#start-rows', { state: 'detached', timeout: 20_000 });
    expect(await page.evaluate(() => (window as { __splashAtHandOver?: boolean }).__splashAtHandOver)).toBe(false);
    await close();
  });

  it('keeps received text as text', async () => {
    const { page, close } = await pictured();
    await holdList();
    await page.reload({ waitUntil: 'commit' });
    await page.waitForSelector('#start-rows [class]', { state: 'attached', timeout: 30_000 });
    await listHeld();
    const seen = await page.evaluate(() => {
      const layer = document.getElementById('start-rows')!;
      return {
        text: layer.textContent ?? '',
        elements: [...layer.querySelectorAll('img, b, script, iframe, [onload], [onerror]')].length,
        hostile: (window as { __hostile?: number }).__hostile ?? null,
      };
    });
    expect(seen.text).toContain(HOSTILE_SUBJECT);
    expect(seen.text).toContain('Mallory');
    expect(seen.elements).toBe(0);
    expect(seen.hostile).toBeNull();
    await app.control('release', {});
    await close();
  });

  it.each([
    ['signed out (no token)', (picture: string) => ({ picture, dropToken: true })],
    ['pictured for another user', (picture: string) => ({ picture: picture.replace(/"user":"[^"]+"/, '"user":"someone-else"'), dropToken: false })],
  ])('are not painted when %s', async (_name, change) => {
    const { page, close } = await pictured();
    const stored = await page.evaluate((key) => localStorage.getItem(key)!, PICTURE);
    const { picture, dropToken } = change(stored);
    await page.evaluate(
      ([key, value, drop]) => {
        localStorage.setItem(key as string, value as string);
        if (drop === true) localStorage.removeItem('quorvelle.token');
      },
      [PICTURE, picture, dropToken],
    );
    await page.reload({ waitUntil: 'domcontentloaded' });
    expect(await page.evaluate(() => document.getElementById('start-rows') !== null)).toBe(false);
    await close();
  });

  it('is gone once the user signs out, so the next user never sees it', async () => {
    const { page, close } = await pictured();
    await page.evaluate(() => window.dispatchEvent(new Event('quorvelle:unauthorized')));
    await expect.poll(() => page.evaluate((key) => localStorage.getItem(key), PICTURE)).toBeNull();
    // Bob signs in on the same page: Alice's rows are not painted on his next start.
    const bob = await app.token(DEMO.bob);
    await page.evaluate((value) => localStorage.setItem('quorvelle.token', value), bob);
    await page.reload({ waitUntil: 'domcontentloaded' });
    expect(await page.evaluate(() => document.getElementById('start-rows') !== null)).toBe(false);
    await page.waitForSelector('html[data-app-mounted]', { timeout: 30_000 });
    // A chance for Alice's rows to come after the start.
    await page.waitForTimeout(1500);
    expect(await page.evaluate(() => document.body.textContent ?? '')).not.toContain('Quarterly');
    await close();
  });
});
