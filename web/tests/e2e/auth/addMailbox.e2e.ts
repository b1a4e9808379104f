// The add-mailbox dialog of the mail window in Chromium against the contract
// service: opened from the sidebar, a mailbox added by detection, the notice.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEMO, startApp, type AppHarness } from '../support/service';

let app: AppHarness;

beforeAll(async () => {
  app = await startApp();
});

afterAll(async () => {
  await app?.close();
});

describe('the add-mailbox dialog', () => {
  it('adds a further mailbox by detection, closes, and shows "Done" with the mailbox listed', async () => {
    const { context, page } = await app.open({ path: '/mail', token: await app.token(DEMO.alice), viewport: { width: 1200, height: 800 } });
    await page.locator('[data-page="MailPage"]').waitFor({ timeout: 15_000 });
    await page.getByRole('button', { name: 'Add mailbox' }).first().click();
    const dialog = page.locator('[data-add-account-dialog]');
    await dialog.waitFor();
    expect(await dialog.getByRole('heading').innerText()).toBe('Add mailbox');
    expect(await dialog.innerText()).toContain('Gmail, iCloud, Outlook, Yandex, your company mail — anything with IMAP.');
    await expect.poll(() => page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.field)).toBe('email');

    await page.keyboard.type('alice.second@fastmail.com');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.type('app password 2');
    await page.keyboard.press('Enter');
    await expect.poll(() => dialog.locator('[data-slot="detected"]').innerText()).toContain('Settings found for Fastmail');
    await page.keyboard.press('Enter');

    await dialog.waitFor({ state: 'detached', timeout: 15_000 });
    await expect.poll(() => page.getByText('Done', { exact: true }).isVisible()).toBe(true);
    await expect.poll(() => page.getByText('alice.second@fastmail.com').first().isVisible(), { timeout: 15_000 }).toBe(true);
    await context.close();
  });

  it('Escape closes it without adding anything', async () => {
    const { context, page } = await app.open({ path: '/mail', token: await app.token(DEMO.alice), viewport: { width: 1200, height: 800 } });
    await page.locator('[data-page="MailPage"]').waitFor({ timeout: 15_000 });
    await page.getByRole('button', { name: 'Add mailbox' }).first().click();
    const dialog = page.locator('[data-add-account-dialog]');
    await dialog.waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    expect(await page.getByText('Done', { exact: true }).count()).toBe(0);
    await context.close();
  });
});
