// A session the service no longer accepts: the refused answer signs the page
// out and asks to sign in again, coming back to where the user was; only that
// user comes back there, someone else signing in starts on the mail view.
import type { BrowserContext, Page } from 'playwright-core';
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

/** Alice at her Sent folder, signed out elsewhere, then opening her Drafts. */
async function endedOnTheWayToDrafts(): Promise<{ context: BrowserContext; page: Page; draftsId: string }> {
  const token = await app.token(DEMO.alice);
  const { context, page } = await app.open({ path: '/mail', token });
  const folder = page.locator('[data-pane="sidebar"] [data-folder-id]', { hasText: 'Sent' }).first();
  await folder.click({ timeout: 15_000 });
  const folderId = await folder.getAttribute('data-folder-id');
  await expect.poll(() => where(page), { timeout: 10_000 }).toBe(`/mail/${folderId}`);

  // The service no longer accepts the token: the next folder's list is refused.
  // (A session revoked elsewhere ends on its own once the live socket is refused;
  // here the refusal comes with the answer the user is waiting for.)
  await app.control('fail', { method: 'GET', path: '/mail/messages', status: 401, code: 'unauthorized', message: 'Session ended' });
  const drafts = page.locator('[data-pane="sidebar"] [data-folder-id]', { hasText: 'Drafts' }).first();
  const draftsId = await drafts.getAttribute('data-folder-id');
  expect(draftsId).not.toBe(folderId);
  await drafts.click();
  await expect.poll(() => where(page), { timeout: 15_000 }).toBe(`/auth?next=/mail/${draftsId}`);
  expect(await page.evaluate(() => localStorage.getItem('quorvelle.token'))).toBeNull();
  return { context, page, draftsId: draftsId! };
}

describe('an ended session', () => {
  it('takes the user to the sign-in page with the current route as next', async () => {
    const { context } = await endedOnTheWayToDrafts();
    await context.close();
  });

  it.each([
    ['alice herself', true, DEMO.alice],
    ['another user', false, DEMO.admin],
  ])('signing in next as %s leads back to the message she was opening: %s', async (_name, back, who) => {
    const token = await app.token(DEMO.alice);
    const { items } = await app.rest<{ items: Row[] }>(token, '/mail/messages?role=inbox&limit=1');
    const message = items[0]!;
    // The unified inbox, whose message addresses name no mailbox of their own.
    const { context, page } = await app.open({ path: '/mail/inbox', token });
    const row = page.locator('[data-pane="list"] [data-id]', { hasText: message.subject }).first();
    await row.waitFor({ timeout: 20_000 });

    // Opening the message is refused: the service no longer accepts the token.
    await app.control('fail', { method: 'GET', path: '/mail/messages/*', status: 401, code: 'unauthorized', message: 'Session ended' });
    await row.click();
    await expect.poll(() => where(page), { timeout: 15_000 }).toMatch(/^\/auth\?next=/);
    const next = new URLSearchParams((await where(page)).slice('/auth'.length)).get('next') ?? '';
    expect(next).toMatch(/^\/mail\/inbox\/[^/]+$/);

    // Every address the page asks the service for once someone signs in.
    const asked: string[] = [];
    page.on('request', (request) => asked.push(request.url()));
    await page.locator('[data-field="email"]').fill(who.email);
    await page.locator('[data-field="password"]').fill(who.password);
    await page.keyboard.press('Enter');
    await settled(page, back ? next : '/mail');
    await page.locator('[data-pane="list"] [data-id]').first().waitFor({ timeout: 20_000 });
    const openedId = next.split('/').pop()!;
    if (back) {
      await expect.poll(() => page.locator('[data-pane="reader"]').innerText(), { timeout: 20_000 }).toContain(message.subject);
    } else {
      // Someone else never even asks for her message.
      expect(asked.filter((address) => address.includes(openedId))).toEqual([]);
      expect(await where(page)).toBe('/mail');
    }
    await context.close();
  });
});
