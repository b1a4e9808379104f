// The mail page mounts its dialogs and the folder menu only when they are
// first used: each must still open on the first key or click, with the focus
// where a user expects it, and keep working on every later opening.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEMO, startApp, type AppHarness } from '../support/service';

let app: AppHarness;
let token: string;

interface FolderRecord {
  id: string;
  role: string;
  displayName: string;
}

beforeAll(async () => {
  app = await startApp();
  token = await app.token(DEMO.alice);
});

afterAll(async () => {
  await app?.close();
});

async function openMail(path = '/mail/inbox') {
  const opened = await app.open({ token, path, viewport: { width: 1400, height: 900 } });
  await opened.page.waitForSelector('[data-pane="list"] [data-id]', { timeout: 20_000 });
  return opened;
}

const focused = (page: Page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    return {
      label: element?.getAttribute('aria-label') ?? null,
      inDialog: element?.closest('[role="dialog"]') !== null,
      folder: element?.closest('[data-folder-id]')?.getAttribute('data-folder-id') ?? null,
    };
  });

describe('dialogs mounted on first use', () => {
  it('the first c opens the composer with the focus in To; a closed letter leaves the next one fresh', async () => {
    const { page, context } = await openMail();
    const dialog = page.locator('[data-compose-dialog]');
    await page.keyboard.press('c');
    await dialog.waitFor();
    await expect.poll(async () => (await focused(page)).label).toBe('To');
    await page.keyboard.type('bob@quorvelle.test,');
    await expect.poll(() => dialog.locator('[data-slot="recipient-chip"]').allInnerTexts()).toEqual(['bob@quorvelle.test']);
    await dialog.getByRole('textbox', { name: 'Subject' }).fill(`First open ${Date.now()}`);
    await dialog.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'detached' });

    await page.keyboard.press('c');
    await dialog.waitFor();
    await expect.poll(async () => (await focused(page)).label).toBe('To');
    expect(await dialog.locator('[data-slot="recipient-chip"]').count()).toBe(0);
    expect(await dialog.getByRole('textbox', { name: 'Subject' }).inputValue()).toBe('');
    await context.close();
  });

  it('the first m opens the move dialog with the focus in its search, and again after Escape', async () => {
    const { page, context } = await openMail();
    await page.locator('[data-pane="list"] [data-id]').first().click();
    await page.locator('[data-slot="reader-toolbar"] button').first().waitFor();
    const dialog = page.locator('[data-testid="move-dialog"]');
    for (let round = 0; round < 2; round += 1) {
      await page.locator('[data-pane="list"] [data-id]').first().focus();
      await page.keyboard.press('m');
      await dialog.waitFor();
      await expect.poll(async () => (await focused(page)).label).toBe('Find a folder');
      expect(await dialog.getByRole('option').count()).toBeGreaterThan(0);
      await page.keyboard.type('zz-no-such-folder');
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
    }
    await context.close();
  });

  it('settings open on the first choice from the profile menu, with the focus inside', async () => {
    const { page, context } = await openMail();
    await page.getByTestId('profile-button').click();
    await page.getByRole('menuitem', { name: 'Settings' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('heading', { name: 'Settings' }).first().waitFor();
    await expect.poll(async () => (await focused(page)).inDialog).toBe(true);
    await context.close();
  });
});

describe('the folder menu', () => {
  it('opens at the row it was asked from, offers what that folder allows and gives the focus back', async () => {
    const { page, context } = await openMail();
    const folders = await app.rest<FolderRecord[]>(token, '/mail/folders');
    const sidebar = page.locator('[data-pane="sidebar"]');
    const inbox = folders.find((folder) => folder.role === 'inbox')!;
    await sidebar.getByRole('button', { name: 'New folder' }).first().click();
    await page.getByRole('dialog').locator('input').fill('Odd socks');
    await page.getByRole('dialog').getByRole('button', { name: 'Save' }).click();
    const own = sidebar.locator('[data-folder-id]', { hasText: 'Odd socks' });
    await own.waitFor();
    const menu = page.getByTestId('folder-menu');

    const cases = [
      { row: sidebar.locator(`[data-folder-id="${inbox.id}"]`), items: ['New subfolder'], open: 'click' },
      { row: own, items: ['New subfolder', 'Rename', 'Delete folder'], open: 'ArrowDown' },
    ] as const;
    for (const { row, items, open } of cases) {
      await row.hover();
      // By its label: while the menu is open the rest of the page is hidden from the accessibility tree.
      const button = row.locator('button[aria-label="Folder actions"]');
      if (open === 'click') await button.click();
      else {
        await button.focus();
        await page.keyboard.press('ArrowDown');
      }
      await menu.waitFor();
      expect(await menu.getByRole('menuitem').allInnerTexts()).toEqual(items);
      expect(await button.getAttribute('aria-expanded')).toBe('true');
      const at = (await button.boundingBox())!;
      const placed = (await menu.boundingBox())!;
      // Below the row's button (or above it, near the window's foot), not somewhere else.
      expect(Math.min(Math.abs(placed.y - (at.y + at.height)), Math.abs(placed.y + placed.height - at.y))).toBeLessThan(16);
      await page.keyboard.press('Escape');
      await menu.waitFor({ state: 'detached' });
      const back = await focused(page);
      expect(back).toMatchObject({ label: 'Folder actions', folder: await row.getAttribute('data-folder-id') });
      expect(await button.getAttribute('aria-expanded')).toBe('false');
    }

    // A menu item acts on the folder of the row it was opened from.
    await own.hover();
    await own.getByRole('button', { name: 'Folder actions' }).click();
    await menu.getByRole('menuitem', { name: 'Rename' }).click();
    const input = page.getByRole('dialog').locator('input');
    expect(await input.inputValue()).toBe('Odd socks');
    await page.keyboard.press('Escape');
    await context.close();
  });
});

describe('the reader toolbar', () => {
  it('is kept from one open message to the next and acts on the message shown', async () => {
    const { page, context } = await openMail();
    const rows = page.locator('[data-pane="list"] [data-id]');
    const actions = page.locator('[data-slot="reader-actions"]');
    const archive = actions.getByRole('button', { name: 'Archive' });
    await rows.nth(0).click();
    await archive.waitFor();
    // The tooltip comes on the first hover, with the key that does the same.
    await archive.hover();
    await expect.poll(() => page.getByRole('tooltip').first().innerText(), { timeout: 30_000 }).toContain('Archive (E)');
    await page.mouse.move(5, 5);
    await archive.evaluate((element) => element.setAttribute('data-kept', 'yes'));

    const second = await rows.nth(1).getAttribute('data-id');
    await rows.nth(1).click();
    await expect.poll(() => page.locator('[data-pane="list"] [aria-current="true"]').getAttribute('data-id')).toBe(second);
    await archive.waitFor();
    // The same buttons as before, not made again.
    expect(await archive.getAttribute('data-kept')).toBe('yes');

    await archive.click();
    await page.locator(`[data-pane="list"] [data-id="${second}"]`).waitFor({ state: 'detached' });
    await context.close();
  });
});
