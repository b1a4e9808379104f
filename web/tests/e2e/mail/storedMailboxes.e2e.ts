// The mail page's start: the list is asked for without waiting on the
// mailboxes, and a start from the stored mailboxes when the service has none
// any more still ends on the welcome page. (The last test removes the demo
// user's mailboxes, so the file has a service of its own.)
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

describe('mail start', () => {
  it('asks for the list while the mailboxes are still on their way', async () => {
    await app.control('delay', { method: 'GET', path: '/mail/accounts', ms: 2500, when: 'after' });
    // Listened for before the page starts: the list may be asked before the load ends.
    let listAsked!: Promise<unknown>;
    let accountsAnswered!: Promise<unknown>;
    const { page, context } = await app.open({
      token,
      path: '/mail/inbox',
      beforeStart(starting) {
        listAsked = starting.waitForRequest((request) => new URL(request.url()).pathname === '/api/v1/mail/messages', {
          timeout: 20_000,
        });
        accountsAnswered = starting.waitForResponse(
          (response) => new URL(response.url()).pathname === '/api/v1/mail/accounts',
          { timeout: 20_000 },
        );
      },
    });
    const first = await Promise.race([listAsked.then(() => 'list'), accountsAnswered.then(() => 'accounts')]);
    expect(first).toBe('list');
    await page.waitForSelector('[data-pane="list"] [data-id]', { timeout: 20_000 });
    await context.close();
  });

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

    const accounts = await app.rest<Array<{ id: string }>>(token, '/mail/accounts');
    expect(accounts.length).toBeGreaterThan(0);
    for (const account of accounts) await app.rest(token, `/mail/accounts/${account.id}`, { method: 'DELETE' });

    await page.reload();
    await page.waitForURL('**/welcome?**', { timeout: 20_000 });
    expect(new URL(page.url()).searchParams.get('next')).toBe('/mail/inbox');
    await context.close();
  });
});
