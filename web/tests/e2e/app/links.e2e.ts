// Link-only routes as a person meets them: a mailto-style /compose link and
// a settings link open over the mail view; a user without a mailbox is taken
// to the welcome page with the link kept.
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

describe('link-only routes', () => {
  it('a /compose link opens the composer over the mail view with the valid recipients', async () => {
    const path = '/compose?to=ann%40example.com%3Bnot-an-address%3Bbob%40example.org&subject=Lunch%0Atomorrow&body=See+you';
    const { context, page } = await app.open({ path, token: await app.token(DEMO.alice) });
    const dialog = page.locator('[data-compose-dialog]');
    await dialog.waitFor({ timeout: 15_000 });
    expect(await where(page)).toBe('/mail');
    const chips = await dialog.locator('[data-slot="recipient-chip"]').allInnerTexts();
    expect(chips.map((chip) => chip.trim())).toEqual([expect.stringContaining('ann@example.com'), expect.stringContaining('bob@example.org')]);
    expect(await dialog.getByLabel('Subject').inputValue()).toBe('Lunch tomorrow');
    await context.close();
  });

  it('a mailto: link handed over while a message is open keeps that message open behind the composer', async () => {
    const { context, page } = await app.open({ path: '/mail/inbox', token: await app.token(DEMO.alice) });
    const first = page.locator('[data-pane="list"] [data-id]').first();
    await first.waitFor({ timeout: 15_000 });
    const id = await first.getAttribute('data-id');
    await first.click();
    await page.waitForURL(`**/mail/inbox/${id}`);
    const subject = await page.locator('[data-slot="reader"] h1').first().innerText();

    await page.evaluate(() =>
      (window as unknown as { __quorvelleOpenLink?: (link: string) => void }).__quorvelleOpenLink?.('mailto:ann@example.com?subject=Hello'),
    );
    const dialog = page.locator('[data-compose-dialog]');
    await dialog.waitFor({ timeout: 15_000 });
    expect(await dialog.getByLabel('Subject').inputValue()).toBe('Hello');
    expect(await where(page)).toBe(`/mail/inbox/${id}`);
    await expect.poll(() => page.locator('[data-slot="reader"] h1').first().innerText()).toBe(subject);
    await context.close();
  });

  it('a settings link opens the settings on its tab', async () => {
    const { context, page } = await app.open({ path: '/settings/devices', token: await app.token(DEMO.alice) });
    const settings = page.locator('[data-slot="settings-dialog"]');
    await settings.waitFor({ timeout: 15_000 });
    expect(await where(page)).toBe('/mail');
    const current = settings.locator('[aria-current="page"]').first();
    expect((await current.innerText()).trim()).toBe('Devices');
    await context.close();
  });

  it('a user without a mailbox goes to the welcome page, keeping the link', async () => {
    const { context, page } = await app.open({ path: '/settings/profile', token: await app.token(DEMO.carol) });
    await expect.poll(() => where(page), { timeout: 15_000 }).toBe('/welcome?next=/settings/profile');
    await context.close();
  });
});
