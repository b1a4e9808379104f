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

async function aliceMailboxes(): Promise<{ email: string; pausedReason: string | null }[]> {
  const token = await app.token(DEMO.alice);
  return app.rest<{ email: string; pausedReason: string | null }[]>(token, '/mail/accounts');
}

async function sectionShown(page: Page, section: string): Promise<void> {
  await page.locator(`[data-section="${section}"]`).waitFor();
}

describe('administration console', () => {
  it('shows the overview, finds a user, pauses and resumes a mailbox and reads the event log', async () => {
    // The way in for an administrator: the Account tab of the settings.
    const { context, page } = await app.open({ token: await app.token(DEMO.admin), path: '/settings/profile' });
    await page.locator('[data-slot="settings-dialog"] [data-action="admin"]').click();
    await sectionShown(page, 'overview');
    expect(new URL(page.url()).pathname).toBe('/admin');
    await page.locator('[data-kpi]').first().waitFor();
    expect(await page.locator('[data-kpi]').count()).toBe(4);
    expect(await page.locator('[data-card="signups"] [title]').count()).toBe(30);
    expect(await page.getByRole('navigation', { name: 'Administration' }).getByRole('button', { name: 'Overview' }).getAttribute('aria-current')).toBe('page');

    await page.getByRole('button', { name: 'Users' }).click();
    await sectionShown(page, 'users');
    await page.getByPlaceholder('Email or name').fill('alice@');
    await expect.poll(() => page.locator('[data-user-row]').count()).toBe(1);
    await page.locator('[data-user-row]').click();
    await sectionShown(page, 'user');
    expect(page.url()).toMatch(/\/admin\/users\/[^/]+$/);

    const mailbox = (await aliceMailboxes()).find((box) => box.pausedReason === null)!;
    const row = page.locator('[data-account]', { hasText: mailbox.email });
    await row.getByRole('button', { name: 'Pause' }).click();
    await row.getByRole('button', { name: 'Resume' }).waitFor();
    expect(await row.locator('[data-reason]').innerText()).toBe('by admin');
    expect((await aliceMailboxes()).find((box) => box.email === mailbox.email)!.pausedReason).toBe('admin');

    // The user sees it in their own settings.
    const alice = await app.open({ token: await app.token(DEMO.alice), path: '/settings/accounts' });
    const aliceRow = alice.page.locator(`[data-slot="mailbox-row"]:has-text("${mailbox.email}")`);
    await aliceRow.click();
    await alice.page.getByText('Paused by the administrator.').waitFor();
    await alice.context.close();

    // A reload lands on the same user.
    await page.reload();
    await row.getByRole('button', { name: 'Resume' }).click();
    await row.getByRole('button', { name: 'Pause' }).waitFor();
    expect((await aliceMailboxes()).find((box) => box.email === mailbox.email)!.pausedReason).toBeNull();

    await page.getByRole('button', { name: 'Events' }).click();
    await sectionShown(page, 'events');
    await page.getByRole('combobox', { name: 'Type' }).selectOption('sync.resumed');
    await expect.poll(() => page.locator('[data-event-row]').count()).toBeGreaterThan(0);
    expect(await page.locator('[data-event-row]').first().innerText()).toContain('sync.resumed');

    // Back lands on the user the console showed before.
    await page.goBack();
    await sectionShown(page, 'user');
    await page.goBack();
    await sectionShown(page, 'users');
    await context.close();
  });

  it('shows the failure of a load in the alert line and keeps the figures', async () => {
    const { context, page } = await app.open({ token: await app.token(DEMO.admin), path: '/admin/overview' });
    await page.locator('[data-kpi]').first().waitFor();
    await app.control('fail', { path: '/admin/overview', status: 503, code: 'unavailable', message: 'Figures are being rebuilt' });
    await page.getByRole('button', { name: 'Refresh' }).click();
    await expect.poll(() => page.getByRole('alert').textContent()).toBe('Figures are being rebuilt');
    expect(await page.locator('[data-kpi]').count()).toBe(4);
    await context.close();
  });

  it.each([['/admin'], ['/admin/users'], ['/admin/sync']])('a non-administrator typing %s lands on the mail view', async (path) => {
    const { context, page } = await app.open({ token: await app.token(DEMO.alice), path });
    await page.waitForURL(/\/mail/);
    expect(await page.locator('[data-page="AdminPage"]').count()).toBe(0);
    await context.close();
  });

  it('marks the paused mailboxes of a user with the pause icon, its text kept for assistive tools', async () => {
    const paused = (await aliceMailboxes()).filter((box) => box.pausedReason !== null).length;
    expect(paused).toBeGreaterThan(0);
    const { context, page } = await app.open({ token: await app.token(DEMO.admin), path: '/admin/users' });
    await page.getByPlaceholder('Email or name').fill('alice@');
    await expect.poll(() => page.locator('[data-user-row]').count()).toBe(1);
    const mark = page.locator('[data-user-row] [data-paused]');
    await mark.waitFor();
    expect(await mark.getAttribute('title')).toBe(`${paused} paused`);
    // A drawn icon, not a character this machine's fonts may lack.
    const icon = await mark.locator('svg').boundingBox();
    expect(icon?.width ?? 0).toBeGreaterThan(8);
    expect(await mark.evaluate((node) => node.textContent!.replace(/\s+/g, ' ').trim())).toBe(`⏸ ${paused}`);
    await context.close();
  });

  it('lists the mailboxes whose sync fails', async () => {
    const { context, page } = await app.open({ token: await app.token(DEMO.admin), path: '/admin/sync' });
    await page.locator('[data-sync-row]').first().waitFor();
    expect(await page.locator('[data-sync-row]').first().innerText()).toMatch(/@/);
    await context.close();
  });
});
