// A session the service no longer accepts: the refused answer signs the page
// out and asks to sign in again, coming back to where the user was.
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

describe('an ended session', () => {
  it('takes the user to the sign-in page with the current route as next', async () => {
    const token = await app.token(DEMO.alice);
    const { context, page } = await app.open({ path: '/mail', token });
    const folder = page.locator('[data-pane="sidebar"] [data-folder-id]', { hasText: 'Sent' }).first();
    await folder.click({ timeout: 15_000 });
    const folderId = await folder.getAttribute('data-folder-id');
    await expect.poll(() => where(page), { timeout: 10_000 }).toBe(`/mail/${folderId}`);

    // Signed out elsewhere: the service refuses this token from now on.
    await app.rest(token, '/auth/logout', { method: 'POST' });

    // The next folder's list is refused.
    const drafts = page.locator('[data-pane="sidebar"] [data-folder-id]', { hasText: 'Drafts' }).first();
    const draftsId = await drafts.getAttribute('data-folder-id');
    expect(draftsId).not.toBe(folderId);
    await drafts.click();
    await expect.poll(() => where(page), { timeout: 15_000 }).toBe(`/auth?next=/mail/${draftsId}`);
    expect(await page.evaluate(() => localStorage.getItem('quorvelle.token'))).toBeNull();
    await context.close();
  });
});
