// A start from the stored mailboxes when the service has none any more: the
// page must still send the user to the welcome page. (Removes the demo user's
// mailboxes, so it has a service of its own.)
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEMO, startApp, type AppHarness } from '../support/service';

let app: AppHarness;
let token: string;

beforeAll(async () => {
  app = await startApp();
  token = await app.token(DEMO.alice);
});

afterAll(async () => {
  await app?.close();
});

describe('mail start with stored mailboxes', () => {
  it('sends a user to the welcome page when the service says the stored mailboxes are gone', async () => {
    const { page, context } = await app.open({ token, path: '/mail/inbox' });
    await page.waitForSelector('[data-pane="list"] [data-id]', { timeout: 20_000 });
    // The page has stored the mailboxes for the next start.
    await expect
      .poll(() =>
        page.evaluate(
          () =>
            new Promise<boolean>((resolve) => {
              const request = indexedDB.open('quorvelle');
              request.onerror = () => resolve(false);
              request.onsuccess = () => {
                const db = request.result;
                if (!db.objectStoreNames.contains('kv')) return resolve(false);
                const keys = db.transaction('kv').objectStore('kv').getAllKeys();
                keys.onsuccess = () => resolve(keys.result.some((key) => String(key).includes('accounts')));
                keys.onerror = () => resolve(false);
              };
            }),
        ),
      )
      .toBe(true);

    const headers = { Authorization: `Bearer ${token}` };
    const accounts = (await (await fetch(`${app.service.url}/api/v1/mail/accounts`, { headers })).json()) as Array<{ id: string }>;
    expect(accounts.length).toBeGreaterThan(0);
    for (const account of accounts) {
      const response = await fetch(`${app.service.url}/api/v1/mail/accounts/${account.id}`, { method: 'DELETE', headers });
      expect(response.ok).toBe(true);
    }

    await page.reload();
    await page.waitForURL('**/welcome?**', { timeout: 20_000 });
    expect(new URL(page.url()).searchParams.get('next')).toBe('/mail/inbox');
    await context.close();
  });
});
