// The main road by keyboard alone in Chromium: sign in, open, reply, send,
// search and Escape, settings from the profile menu and Escape, add-mailbox and
// Escape, the move dialog. At every step the focused element shows that it is
// (its picture focused differs from its picture unfocused), and after every
// close the focus is back on what opened it, never on <body>.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEMO, startApp, type AppHarness } from '../support/service';

let app: AppHarness;

beforeAll(async () => {
  app = await startApp();
});

afterAll(async () => {
  await app?.close();
});

interface Focused {
  tag: string;
  name: string;
  row: string | null;
  testid: string | null;
}

function focused(page: Page): Promise<Focused> {
  return page.evaluate(() => {
    const element = document.activeElement;
    if (element === null || element === document.body) return { tag: 'body', name: '', row: null, testid: null };
    return {
      tag: element.tagName.toLowerCase(),
      name: (element.getAttribute('aria-label') ?? element.textContent ?? '').trim().slice(0, 60),
      row: element.getAttribute('data-id'),
      testid: element.getAttribute('data-testid'),
    };
  });
}

/** Waits until the focus is on something other than <body>, and answers it. */
async function focusSettled(page: Page): Promise<Focused> {
  await page.waitForFunction(() => document.activeElement !== null && document.activeElement !== document.body, null, {
    timeout: 10_000,
  });
  return focused(page);
}

/** Counts the pixels that differ between two PNG pictures of the same size. */
function differingPixels(page: Page, a: Buffer, b: Buffer): Promise<number> {
  return page.evaluate(
    async ([first, second]) => {
      const load = async (data: string) => {
        const image = new Image();
        image.src = `data:image/png;base64,${data}`;
        await image.decode();
        const canvas = document.createElement('canvas');
        canvas.width = image.width;
        canvas.height = image.height;
        const context = canvas.getContext('2d')!;
        context.drawImage(image, 0, 0);
        return context.getImageData(0, 0, image.width, image.height).data;
      };
      const [x, y] = [await load(first!), await load(second!)];
      let count = 0;
      for (let i = 0; i < x.length; i += 4) {
        if (Math.abs(x[i]! - y[i]!) + Math.abs(x[i + 1]! - y[i + 1]!) + Math.abs(x[i + 2]! - y[i + 2]!) > 24) count += 1;
      }
      return count;
    },
    [a.toString('base64'), b.toString('base64')],
  );
}

/**
 * How many pixels around the focused element change when it loses the focus:
 * its ring, outline or line. The focus is given back afterwards, with the
 * keyboard's look (focusVisible), so the walk goes on from there.
 */
async function indicatorPixels(page: Page): Promise<number> {
  const box = await page.evaluate(() => {
    const element = document.activeElement as HTMLElement;
    const rect = element.getBoundingClientRect();
    // What shows the focus may be the field's row around it: take in a margin.
    const margin = 12;
    const x = Math.max(0, Math.floor(rect.left) - margin);
    const y = Math.max(0, Math.floor(rect.top) - margin);
    return {
      x,
      y,
      width: Math.min(window.innerWidth, Math.ceil(rect.right) + margin) - x,
      height: Math.min(window.innerHeight, Math.ceil(rect.bottom) + margin) - y,
    };
  });
  const shot = () => page.screenshot({ clip: box, animations: 'disabled', caret: 'hide' });
  const withFocus = await shot();
  await page.evaluate(() => {
    const element = document.activeElement as HTMLElement;
    (window as unknown as { __walkFocus: HTMLElement }).__walkFocus = element;
    element.blur();
  });
  const without = await shot();
  await page.evaluate(() => {
    const element = (window as unknown as { __walkFocus: HTMLElement }).__walkFocus;
    element.focus({ preventScroll: true, focusVisible: true } as FocusOptions);
  });
  return differingPixels(page, withFocus, without);
}

/** The focus is somewhere, and shows it. */
async function expectShown(page: Page, step: string): Promise<Focused> {
  const where = await focusSettled(page);
  const pixels = await indicatorPixels(page);
  expect({ step, where, shows: pixels >= 20 }).toEqual({ step, where, shows: true });
  return where;
}

async function expectFocusOn(page: Page, step: string, selector: string): Promise<void> {
  const on = () => page.evaluate((wanted) => document.activeElement?.matches(wanted) ?? false, selector);
  try {
    await expect.poll(on).toBe(true);
  } catch {
    // Says where the focus went instead.
    expect({ step, focused: await focused(page) }).toEqual({ step, focused: selector });
  }
}

/** Tabs until the focus lands on what `selector` names, each stop showing the focus. */
async function tabTo(page: Page, selector: string, step: string, backwards = false): Promise<void> {
  for (let stop = 0; stop < 80; stop += 1) {
    if (await page.evaluate((wanted) => document.activeElement?.matches(wanted) ?? false, selector)) return;
    await page.keyboard.press(backwards ? 'Shift+Tab' : 'Tab');
    await expectShown(page, `${step}, tab stop ${stop + 1}`);
  }
  throw new Error(`${step}: Tab never reached ${selector}`);
}

describe('the main road by keyboard', () => {
  it('shows the focus at every step and gives it back after every close', async () => {
    const { context, page } = await app.open({ path: '/' });
    try {
      // Sign in.
      const email = page.locator('input[type="email"]');
      await email.waitFor();
      await expectFocusOn(page, 'sign-in page', 'input[type="email"]');
      await expectShown(page, 'e-mail field');
      await page.keyboard.type(DEMO.alice.email);
      await page.keyboard.press('Tab');
      await expectFocusOn(page, 'password', 'input[type="password"]');
      await expectShown(page, 'password field');
      await page.keyboard.type(DEMO.alice.password);
      await page.keyboard.press('Enter');
      await page.locator('[data-pane="list"] [data-id]').first().waitFor({ timeout: 20_000 });

      // Open.
      await page.keyboard.press('j');
      await page.waitForURL(/\/mail\/[^/]+\/[^/]+$/);
      const opened = await expectShown(page, 'the opened row');
      expect(opened.row).not.toBeNull();
      const row = `[data-pane="list"] [data-id="${opened.row}"]`;

      // Reply: the editor takes the focus; Shift+Tab walks back up the fields.
      await page.keyboard.press('r');
      const compose = page.locator('[data-compose-dialog]');
      await compose.waitFor();
      await expectFocusOn(page, 'reply editor', '[data-compose-dialog] [contenteditable="true"]');
      await expectShown(page, 'reply editor');
      await page.keyboard.press('Shift+Tab');
      await expectFocusOn(page, 'subject', '[data-compose-dialog] input[type="text"]:not([role="combobox"])');
      await expectShown(page, 'subject');
      await page.keyboard.press('Shift+Tab');
      await expectFocusOn(page, 'to', '[data-compose-dialog] input[role="combobox"]');
      await expectShown(page, 'to');
      await page.keyboard.press('Shift+Tab');
      await expectFocusOn(page, 'from', '[data-compose-dialog] select');
      await expectShown(page, 'from');
      await tabTo(page, '[data-compose-dialog] [contenteditable="true"]', 'back to the editor');
      await page.keyboard.type('Thanks, see you then.');
      await page.keyboard.press('Control+Enter');
      await compose.waitFor({ state: 'detached' });
      await expectFocusOn(page, 'after sending', row);
      await expectShown(page, 'the row after sending');

      // Search and Escape.
      await page.keyboard.press('/');
      await expectFocusOn(page, 'search field', '[data-pane="list"] input[type="search"]');
      await expectShown(page, 'search field');
      await page.keyboard.type('zzz');
      await page.keyboard.press('Escape');
      await page.locator('[data-pane="list"] input[type="search"]').waitFor({ state: 'detached' });
      await expectFocusOn(page, 'after the search', row);
      await expectShown(page, 'the row after the search');

      // Settings from the profile menu, then Escape.
      const profile = '[data-testid="profile-button"]';
      await tabTo(page, profile, 'to the profile button', true);
      await page.keyboard.press('Enter');
      await page.getByRole('menuitem', { name: 'Settings' }).waitFor();
      await expectFocusOn(page, 'profile menu', '[role="menuitem"]');
      await expectShown(page, 'profile menu item');
      await page.keyboard.press('Enter');
      const settings = page.locator('[data-slot="settings-dialog"]');
      await settings.waitFor();
      await expectShown(page, 'settings');
      await tabTo(page, '#settings-threads', 'settings, to the conversation switch');
      await page.keyboard.press('Escape');
      await settings.waitFor({ state: 'detached' });
      await expectFocusOn(page, 'after settings', profile);
      await expectShown(page, 'profile button after settings');

      // Add mailbox from the same menu, then Escape.
      await page.keyboard.press('Enter');
      await page.getByRole('menuitem', { name: 'Add mailbox' }).waitFor();
      await page.keyboard.press('ArrowDown');
      await expectFocusOn(page, 'add-mailbox item', '[role="menuitem"]:nth-of-type(2)');
      await page.keyboard.press('Enter');
      const addMailbox = page.locator('[data-add-account-dialog]');
      await addMailbox.waitFor();
      await expectFocusOn(page, 'add-mailbox e-mail', '[data-add-account-dialog] input[type="email"]');
      await expectShown(page, 'add-mailbox e-mail');
      await page.keyboard.press('Escape');
      await addMailbox.waitFor({ state: 'detached' });
      await expectFocusOn(page, 'after add-mailbox', profile);

      // The move dialog, from the open message's row: j opens the next one (the
      // focus stays on the profile button), Tab goes on to its row.
      await page.keyboard.press('j');
      await page.waitForURL((url) => !url.pathname.endsWith(`/${opened.row}`));
      await tabTo(page, '[data-pane="list"] [data-id][aria-current="true"]', 'to the open row');
      const next = await focused(page);
      expect(next.row).not.toBeNull();
      await page.keyboard.press('m');
      const move = page.locator('[data-testid="move-dialog"]');
      await move.waitFor();
      await expectFocusOn(page, 'move filter', '[data-testid="move-dialog"] input');
      await expectShown(page, 'move filter');
      await page.keyboard.press('Escape');
      await move.waitFor({ state: 'detached' });
      await expectFocusOn(page, 'after the move dialog', `[data-pane="list"] [data-id="${next.row}"]`);
      await expectShown(page, 'the row after the move dialog');

      // Moving the message away takes its row with it: the focus lands on a row still there.
      await page.keyboard.press('m');
      await move.waitFor();
      await expectFocusOn(page, 'move filter again', '[data-testid="move-dialog"] input');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      await move.waitFor({ state: 'detached' });
      await page.locator(`[data-pane="list"] [data-id="${next.row}"]`).waitFor({ state: 'detached' });
      await expectFocusOn(page, 'after moving the message', '[data-pane="list"] [data-id]');
      await expectShown(page, 'a row after moving the message');
    } finally {
      await context.close();
    }
  });
});
