// A dialog opened from a menu (the reader's More menu, a folder's menu) keeps the
// keyboard from its first moment: the closing menu must not pull the focus back to
// its button while the user already types into the dialog, which selected the
// field again and replaced the typing.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEMO, startApp, type AppHarness } from '../support/service';

let app: AppHarness;

beforeAll(async () => {
  app = await startApp();
});

afterAll(async () => {
  await app?.close();
});

describe('reader menu to move dialog', () => {
  it('keeps every letter typed right after the dialog opens, on the first and a later opening', async () => {
    const { context, page } = await app.open({ token: await app.token(DEMO.alice), path: '/mail' });
    try {
      await page.locator('[data-id]').nth(1).click();
      await page.locator('[data-slot="reader-toolbar"]').waitFor();
      for (const round of [1, 2]) {
        await page.locator('[data-slot="reader-toolbar"] button[aria-label="More"]').click();
        await page.locator('[role="menuitem"]', { hasText: 'Move to' }).click();
        const search = page.locator('[data-testid="move-dialog"] input');
        await page.locator('[data-testid="move-dialog"] input:focus').waitFor();
        await page.keyboard.type('Receipts', { delay: 25 });
        // A chance for a late focus change to take the field's text or focus.
        await page.waitForTimeout(300);
        expect({ round, typed: await search.inputValue() }).toEqual({ round, typed: 'Receipts' });
        expect(await search.evaluate((node) => node === document.activeElement)).toBe(true);
        await page.keyboard.press('Escape');
        await page.locator('[data-testid="move-dialog"]').waitFor({ state: 'detached' });
      }
      // A menu closed without opening anything still gives the focus back to its button.
      const more = page.locator('[data-slot="reader-toolbar"] button[aria-label="More"]');
      await more.click();
      await page.locator('[role="menuitem"]', { hasText: 'Move to' }).waitFor();
      await page.keyboard.press('Escape');
      await expect.poll(() => more.evaluate((node) => node === document.activeElement)).toBe(true);
    } finally {
      await context.close();
    }
  });
});

describe('folder menu to rename prompt', () => {
  it('keeps every letter typed right after the prompt opens, on the first and a later opening', async () => {
    const { context, page } = await app.open({ token: await app.token(DEMO.alice), path: '/mail' });
    try {
      const row = page.locator('[data-pane="sidebar"] [data-folder-id]', { hasText: 'Receipts' }).first();
      await row.waitFor();
      for (const round of [1, 2]) {
        await row.hover();
        await row.getByRole('button', { name: 'Folder actions' }).click();
        await page.getByRole('menuitem', { name: 'Rename' }).click();
        const input = page.getByRole('dialog').locator('input');
        await page.locator('[role="dialog"] input:focus').waitFor();
        await page.keyboard.type('Zeta voyages', { delay: 25 });
        // A chance for a late focus change to take the field's text.
        await page.waitForTimeout(400);
        expect({ round, typed: await input.inputValue() }).toEqual({ round, typed: 'Zeta voyages' });
        await page.keyboard.press('Escape');
        await page.getByRole('dialog').waitFor({ state: 'detached' });
      }
      // A menu closed without choosing anything gives the focus back to the row's button.
      const button = row.getByRole('button', { name: 'Folder actions' });
      await row.hover();
      await button.click();
      await page.getByRole('menuitem', { name: 'Rename' }).waitFor();
      await page.keyboard.press('Escape');
      await expect.poll(() => button.evaluate((node) => node === document.activeElement)).toBe(true);
    } finally {
      await context.close();
    }
  });
});
