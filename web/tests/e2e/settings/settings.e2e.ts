// The settings dialog and the live updates as a user meets them, in Chromium
// against the contract service.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { DEMO, startApp, type AppHarness } from '../support/service';

let app: AppHarness;

beforeAll(async () => {
  app = await startApp();
});

afterAll(async () => {
  await app?.close();
});

beforeEach(async () => {
  await app.control('reset', {});
});

async function openSettings(token: string, tab = 'general', colorScheme: 'light' | 'dark' = 'light') {
  const opened = await app.open({ token, path: `/settings/${tab}`, colorScheme });
  await opened.page.waitForSelector('[data-slot="settings-dialog"]');
  return opened;
}

/** Waits until the service counts Alice's live socket: a push sent before it would never arrive. */
async function socketUp(): Promise<void> {
  await expect
    .poll(async () => ((await app.control(`connections?user=${DEMO.alice.email}`)) as { count: number }).count, {
      timeout: 20_000,
    })
    .toBeGreaterThan(0);
}

async function isDark(page: Page): Promise<boolean> {
  return page.evaluate(() => document.documentElement.classList.contains('dark'));
}

describe('settings in the browser', () => {
  it('the theme and the language apply at once and are kept after a reload', async () => {
    const token = await app.token(DEMO.alice);
    const { context, page } = await openSettings(token);
    await page.click('[data-theme-choice="dark"]');
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
    await page.selectOption('#settings-language', 'ru');
    await page.waitForFunction(() => document.documentElement.lang === 'ru');
    expect(await page.textContent('[data-slot="settings-tabs"] [data-tab="general"]')).not.toContain('General');
    // Both saves have reached the service: a reload cuts off a request still on its way.
    await expect
      .poll(async () => (await app.rest<{ user: { settings: object } }>(token, '/me')).user.settings)
      .toMatchObject({ theme: 'dark', language: 'ru' });
    await page.reload();
    await page.waitForSelector('[data-id]');
    expect(await isDark(page)).toBe(true);
    expect(await page.evaluate(() => document.documentElement.lang)).toBe('ru');
    await context.close();
  });

  it('a mailbox label shows at once; a refused one is put back with the error toast', async () => {
    const { context, page } = await openSettings(await app.token(DEMO.alice), 'accounts');
    await page.click('[data-slot="mailbox-row"]:has-text("alice.martin@gmail.com")');
    await page.fill('[data-field="displayName"]', 'Personal');
    await page.press('[data-field="displayName"]', 'Enter');
    await page.click('[data-action="back"]');
    await page.waitForSelector('[data-slot="mailbox-row"]:has-text("Personal")');

    await app.control('fail', { method: 'PATCH', path: '/mail/accounts/*', status: 500, message: 'Labels are frozen' });
    await page.click('[data-slot="mailbox-row"]:has-text("Personal")');
    await page.fill('[data-field="displayName"]', 'Other');
    await page.press('[data-field="displayName"]', 'Enter');
    await page.waitForSelector('[data-slot="toast"][data-kind="error"]:has-text("Labels are frozen")');
    expect(await page.inputValue('[data-field="displayName"]')).toBe('Personal');
    await context.close();
  });

  it('cancelling the removal question keeps the mailbox and sends nothing', async () => {
    const { context, page } = await openSettings(await app.token(DEMO.alice), 'accounts');
    await page.click('[data-slot="mailbox-row"]:has-text("alice.martin@outlook.com")');
    const questions: string[] = [];
    page.once('dialog', (dialog) => {
      questions.push(dialog.message());
      void dialog.dismiss();
    });
    await page.click('[data-action="remove"]');
    await expect.poll(() => questions).toEqual(['Remove alice.martin@outlook.com from all your devices? Mail stays on the server.']);
    // Time for a removal sent despite the answer to show.
    await page.waitForTimeout(300);
    expect(await page.isEnabled('[data-action="remove"]')).toBe(true);
    await page.click('[data-action="back"]');
    expect(await page.locator('[data-slot="mailbox-row"]').count()).toBe(4);
    await context.close();
  });

  it('a mailbox with a password error asks for the new password in a masked prompt', async () => {
    const { context, page } = await openSettings(await app.token(DEMO.alice), 'accounts');
    await page.click('[data-slot="mailbox-row"]:has-text("alice@lab.quorvelle.test")');
    await page.click('[data-action="password"]');
    const field = page.locator('[data-slot="password-prompt"] input');
    expect(await field.getAttribute('type')).toBe('password');
    await field.fill(' new pass ');
    await page.click('[data-slot="password-prompt"] button[type="submit"]');
    await page.waitForSelector('[data-slot="toast"][data-kind="success"]');
    // Answered, the prompt goes and the mailbox's settings are in reach again.
    await page.locator('[data-slot="password-prompt"]').waitFor({ state: 'detached', timeout: 30_000 });
    await context.close();
  });

  it('the devices tab lists this browser and the other signed-in session', async () => {
    await app.token(DEMO.alice);
    const { context, page } = await openSettings(await app.token(DEMO.alice), 'devices');
    await page.waitForSelector('[data-slot="other-device"]');
    expect(await page.textContent('[data-slot="current-device"]')).toContain('Current session');
    await context.close();
  });
});

describe('live updates in the browser', () => {
  it('mail delivered while the page is open enters the list and raises a notification naming sender and subject', async () => {
    const token = await app.token(DEMO.alice);
    const { context, page } = await app.open({ token, path: '/mail' });
    await context.grantPermissions(['notifications']);
    await page.evaluate(() => {
      const shown: Array<{ title: string; body?: string; url?: unknown }> = [];
      (window as unknown as { shownNotifications: typeof shown }).shownNotifications = shown;
      class Recorded {
        static permission = 'granted';
        static requestPermission = async () => 'granted';
        onclick: unknown = null;
        constructor(title: string, options: NotificationOptions) {
          shown.push({ title, body: options.body, url: (options.data as { url?: unknown }).url });
        }
        close() {}
      }
      Object.defineProperty(window, 'Notification', { value: Recorded, configurable: true });
    });
    await page.waitForSelector('[data-id]');
    // The socket is up once the service counts it.
    await socketUp();
    await app.control('deliver', {
      to: 'alice.martin@gmail.com',
      from: { name: 'Lena Park', email: 'lena@example.test' },
      subject: 'Live from the control room',
    });
    await page.waitForSelector('[data-id]:has-text("Live from the control room")');
    const shown = await page.waitForFunction(
      () => (window as unknown as { shownNotifications: unknown[] }).shownNotifications.length > 0 &&
        (window as unknown as { shownNotifications: unknown[] }).shownNotifications,
    );
    const [notice] = (await shown.jsonValue()) as Array<{ title: string; body: string; url: string }>;
    expect(notice).toMatchObject({ title: 'Lena Park', body: 'Live from the control room' });
    expect(notice!.url).toMatch(/^\/mail\/[A-Za-z0-9_-]+\/[A-Za-z0-9_-]+\?user=[A-Za-z0-9_-]+$/);
    await context.close();
  });

  it('settings changed on another device arrive at once', async () => {
    const token = await app.token(DEMO.alice);
    const { context, page } = await app.open({ token, path: '/mail' });
    await page.waitForSelector('[data-id]');
    const other = await app.token(DEMO.alice);
    await socketUp();
    await app.rest(other, '/me/settings', { method: 'PATCH', body: { theme: 'dark' } });
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'), undefined, { timeout: 30_000 });
    await context.close();
  });
});
