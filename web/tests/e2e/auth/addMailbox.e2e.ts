// The add-mailbox dialog of the mail window in Chromium against the contract
// service: opened from the sidebar, a mailbox added by detection, the notice.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { where } from '../support/page';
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

describe('the welcome page', () => {
  it('Cancel signs out to a plain sign-in page, so a user without a mailbox is never stuck there', async () => {
    const { context, page } = await app.open({ path: '/welcome', token: await app.token(DEMO.carol), viewport: { width: 1200, height: 800 } });
    await page.locator('[data-page="WelcomePage"]').waitFor({ timeout: 15_000 });
    await page.locator('[data-page="WelcomePage"] [data-action="cancel"]').click();
    await page.locator('[data-page="AuthPage"]').waitFor({ timeout: 15_000 });
    expect(await where(page)).toBe('/auth');
    expect(await page.evaluate(() => localStorage.getItem('quorvelle.token'))).toBeNull();
    // Signed out for good: a reload does not bring the welcome page back.
    await page.reload();
    await page.locator('[data-page="AuthPage"]').waitFor({ timeout: 15_000 });
    expect(await where(page)).toBe('/auth');
    await context.close();
  });
});

describe('provider sign-in from the welcome page', () => {
  it('opens the provider outside, and the way back through /oauth/complete lands in the mail window with the mailbox', async () => {
    const { context, page } = await app.open({ path: '/welcome', token: await app.token(DEMO.carol), viewport: { width: 1200, height: 800 } });
    await page.locator('[data-page="WelcomePage"]').waitFor({ timeout: 15_000 });
    await page.locator('[data-field="email"]').fill('carol.white@gmail.com');
    const [provider] = await Promise.all([context.waitForEvent('page'), page.locator('[data-provider="google"]').click()]);
    await provider.waitForLoadState();
    expect(await provider.locator('input[name="email"]').inputValue()).toBe('carol.white@gmail.com');
    await expect.poll(() => page.getByText('Continue in the browser: allow access to your mail.', { exact: false }).isVisible()).toBe(true);
    expect(await page.locator('[data-provider="google"]').isDisabled()).toBe(true);

    await provider.getByRole('button', { name: 'Allow access' }).click();
    await provider.getByRole('link', { name: 'Open Quorvelle' }).click();
    await expect.poll(() => provider.evaluate(() => window.location.pathname), { timeout: 15_000 }).toMatch(/^\/mail/);
    await provider.locator('[data-page="MailPage"]').waitFor({ timeout: 15_000 });
    await expect.poll(() => provider.getByText('carol.white@gmail.com').first().isVisible(), { timeout: 15_000 }).toBe(true);
    await context.close();
  });
});
