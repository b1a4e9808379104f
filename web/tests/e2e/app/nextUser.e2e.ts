// Two people using one page one after the other: the second to sign in gets
// nothing of the first, neither the address she was at nor her settings.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { settled, where } from '../support/page';
import { DEMO, startApp, type AppHarness } from '../support/service';

let app: AppHarness;

beforeAll(async () => {
  app = await startApp();
});

afterAll(async () => {
  await app?.close();
});

interface Row {
  id: string;
  folderId: string;
  subject: string;
}

const SIGNATURE = 'Alice Example, Accounts';

function storedSettings(text: string | null): Record<string, unknown> {
  return text === null ? {} : (JSON.parse(text) as Record<string, unknown>);
}

describe('the next user in the same page', () => {
  it("starts on a plain sign-in page and gets none of the previous user's settings or signature", async () => {
    const alice = await app.token(DEMO.alice);
    await app.rest(alice, '/me/settings', { method: 'PATCH', body: { signature: SIGNATURE, previewLines: 0 } });
    const { items } = await app.rest<{ items: Row[] }>(alice, '/mail/messages?role=inbox&limit=1');
    const message = items[0]!;
    const { context, page } = await app.open({ token: alice, path: `/mail/${message.folderId}/${message.id}` });
    const reader = page.locator('[data-pane="reader"]');
    await expect.poll(() => reader.innerText(), { timeout: 20_000 }).toContain(message.subject);
    expect(storedSettings(await page.evaluate(() => localStorage.getItem('quorvelle.settings')))).toMatchObject({
      signature: SIGNATURE,
    });

    // The next user's record says nothing of a signature or preview lines (as
    // a service may leave out what was never set): the defaults apply then.
    await page.route(`${app.service.url}/api/v1/auth/login`, async (route) => {
      const response = await route.fetch();
      const body = (await response.json()) as { user: { settings: Record<string, unknown> } };
      const { signature: _signature, previewLines: _lines, mutedSenders: _muted, ...rest } = body.user.settings;
      body.user.settings = rest;
      await route.fulfill({ response, json: body });
    });

    await page.click('[data-testid="profile-button"]');
    // Signing out names the sign-in page first and then reloads; go on in the new page.
    const reloaded = page.waitForEvent('load');
    await page.getByRole('menuitem', { name: 'Sign out' }).click();
    await reloaded;
    await settled(page, '/auth');
    const kept = storedSettings(await page.evaluate(() => localStorage.getItem('quorvelle.settings')));
    expect(kept).not.toHaveProperty('signature');
    expect(kept).not.toHaveProperty('previewLines');

    await page.locator('[data-field="email"]').fill(DEMO.admin.email);
    await page.locator('[data-field="password"]').fill(DEMO.admin.password);
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-id]', { timeout: 20_000 });
    expect(await where(page)).not.toContain(message.id);
    expect(await page.getByText('Message not found').count()).toBe(0);

    await page.getByRole('button', { name: 'New message' }).first().click();
    const editor = page.locator('[data-compose-dialog]').getByRole('textbox', { name: 'Write your message…' });
    await editor.waitFor();
    expect(await editor.innerText()).not.toContain(SIGNATURE);
    expect(storedSettings(await page.evaluate(() => localStorage.getItem('quorvelle.settings')))).not.toHaveProperty('signature');
    await context.close();
  });
});
