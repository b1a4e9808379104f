// The mail page when the service fails or lies, as a user meets it: a proxy
// of our own between the page and the contract service refuses connections,
// holds answers, rewrites them and pushes frames. A failure is never shown as
// an empty folder, one bad record never takes down a pane, nothing stored is
// replaced from an answer that was not read, a revoked session ends, and the
// offline mark is the truth.
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { startFaultProxy, type FaultProxy } from '../support/faultProxy';
import { where } from '../support/page';
import { DEMO, startApp, type AppHarness } from '../support/service';
import { FOLDER_ROWS, openThroughProxy, painted, ROWS, shownIds, WAIT, type Watched } from './throughProxy';

let app: AppHarness;
let proxy: FaultProxy;
let token: string;

interface FolderRecord {
  id: string;
  accountId: string;
  name: string;
  role: string;
  displayName: string;
}

interface AccountRecord {
  id: string;
  email: string;
}

interface Row {
  id: string;
  folderId: string;
  subject: string;
}

let folders: FolderRecord[];
let accounts: AccountRecord[];

const OFFLINE_MARK = "[data-pane='list'] [role='status']";
const FAILED = '[data-testid="list-failed"]';

beforeAll(async () => {
  app = await startApp();
  proxy = await startFaultProxy(app.service.url);
  token = await app.token(DEMO.alice);
  folders = await app.rest<FolderRecord[]>(token, '/mail/folders');
  accounts = await app.rest<AccountRecord[]>(token, '/mail/accounts');
});

afterEach(() => {
  proxy.restore();
});

afterAll(async () => {
  await proxy?.close();
  await app?.close();
});


/** Alice's mail page through the proxy. */
function openAlice(path = '/mail', signIn = token): Promise<Watched> {
  return openThroughProxy(app, proxy, signIn, path);
}

async function rowsShown(page: Page): Promise<void> {
  await page.waitForSelector(ROWS, WAIT);
}

async function sidebarShown(page: Page): Promise<void> {
  await page.waitForSelector('[data-testid="all-inboxes"]', WAIT);
  await page.waitForSelector(FOLDER_ROWS, WAIT);
}

/** The live socket of the page is authenticated at the service. */
async function liveReady(): Promise<void> {
  await expect
    .poll(async () => ((await app.control(`connections?user=${DEMO.alice.email}`)) as { count: number }).count, WAIT)
    .toBeGreaterThan(0);
}

function folderOf(role: string, accountIndex = 0): FolderRecord {
  const folder = folders.find((candidate) => candidate.role === role && candidate.accountId === accounts[accountIndex]!.id);
  if (folder === undefined) throw new Error(`no ${role} folder in the demo data`);
  return folder;
}

async function openFolder(page: Page, folder: FolderRecord): Promise<void> {
  await page.locator(`${FOLDER_ROWS}[data-folder-id="${folder.id}"]`).first().click(WAIT);
  await expect.poll(() => where(page), WAIT).toBe(`/mail/${folder.id}`);
}

function storedKeys(page: Page): Promise<string[]> {
  return page.evaluate(
    () =>
      new Promise<string[]>((resolve) => {
        const request = indexedDB.open('quorvelle');
        request.onerror = () => resolve([]);
        request.onsuccess = () => {
          const db = request.result;
          if (!db.objectStoreNames.contains('kv')) return resolve([]);
          const keys = db.transaction('kv').objectStore('kv').getAllKeys();
          keys.onsuccess = () => resolve(keys.result.map(String));
          keys.onerror = () => resolve([]);
        };
      }),
  );
}

/** The page has stored its mailboxes and All Inboxes' rows for the next start. */
async function storedForNextStart(page: Page): Promise<void> {
  await expect
    .poll(async () => {
      const keys = await storedKeys(page);
      return keys.includes('accounts') && keys.includes('folders') && keys.some((key) => key.startsWith('list:unified:inbox'));
    }, WAIT)
    .toBe(true);
}

describe('the service as a user meets it failing', () => {
  it('a folder never opened, while the service is away, says so with a retry instead of "No messages"', async () => {
    const { context, page, errors } = await openAlice();
    await rowsShown(page);
    proxy.refuse();
    const sent = folderOf('sent');
    await openFolder(page, sent);
    const failed = page.locator(FAILED);
    await failed.waitFor(WAIT);
    expect(await failed.innerText()).toContain('No connection — no mail of this view is stored on this device yet.');
    expect(await page.locator('[data-pane="list"]').innerText()).not.toContain('No messages');
    expect(await page.locator(ROWS).count()).toBe(0);

    // The service is back: Retry shows the folder's own mail.
    proxy.restore();
    await failed.getByRole('button', { name: 'Retry' }).click();
    await rowsShown(page);
    const { items } = await app.rest<{ items: Row[] }>(token, `/mail/messages?folder=${sent.id}&limit=50&threads=1`);
    expect((await shownIds(page)).slice(0, 3)).toEqual(items.slice(0, 3).map((row) => row.id));
    expect(await page.locator(FAILED).count()).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });

  it("a list answer that is held never shows the previous view's rows under the new address, and says it is waiting", async () => {
    const { context, page, errors } = await openAlice();
    await rowsShown(page);
    const inboxRows = await shownIds(page);
    const sent = folderOf('sent');
    const held = proxy.hold({ method: 'GET', path: '/mail/messages' });
    await openFolder(page, sent);
    await expect.poll(() => held.held, WAIT).toBeGreaterThan(0);
    expect(await page.locator(ROWS).count()).toBe(0);
    // Past a few seconds without an answer the pane says what it waits for.
    await page.getByText('Waiting for the server…').waitFor(WAIT);
    expect(await page.locator(ROWS).count()).toBe(0);

    held.release();
    await rowsShown(page);
    const shown = await shownIds(page);
    const { items } = await app.rest<{ items: Row[] }>(token, `/mail/messages?folder=${sent.id}&limit=50&threads=1`);
    expect(shown.slice(0, 3)).toEqual(items.slice(0, 3).map((row) => row.id));
    expect(shown.some((id) => inboxRows.includes(id))).toBe(false);
    expect(await page.getByText('Waiting for the server…').count()).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('a folder record without a name leaves the sidebar and its next offline start whole', async () => {
    proxy.rewrite({ method: 'GET', path: '/mail/folders' }, (body) => [
      ...(body as FolderRecord[]),
      { ...folders[0]!, id: 'broken-folder', name: null },
    ]);
    const { context, page, errors, dropped } = await openAlice();
    await sidebarShown(page);
    await rowsShown(page);
    await expect.poll(() => page.locator(FOLDER_ROWS).count(), WAIT).toBeGreaterThanOrEqual(accounts.length);
    expect(await page.locator(`${FOLDER_ROWS}[data-folder-id="broken-folder"]`).count()).toBe(0);
    expect(dropped.some((text) => text.includes('folder record') && text.includes('broken-folder'))).toBe(true);
    await storedForNextStart(page);
    const folderCount = await page.locator(FOLDER_ROWS).count();

    // The next start without a connection has its sidebar and its mail.
    proxy.refuse();
    await page.reload();
    await sidebarShown(page);
    await rowsShown(page);
    expect(await page.locator(FOLDER_ROWS).count()).toBe(folderCount);
    await page.getByRole('button', { name: /compose|new message/i }).first().waitFor(WAIT);
    expect(errors).toEqual([]);
    await context.close();
  });

  it.each([
    ['a text', 'abc'],
    ['empty records', [{}]],
  ])('folders.updated whose folders are %s changes no folder, and new mail still shows live', async (_name, junk) => {
    const { context, page, errors } = await openAlice();
    await sidebarShown(page);
    await rowsShown(page);
    await liveReady();
    const before = await page.locator(FOLDER_ROWS).count();
    expect(proxy.push({ type: 'folders.updated', data: { accountId: accounts[0]!.id, folders: junk } })).toBeGreaterThan(0);
    await painted(page);
    expect(await page.locator(FOLDER_ROWS).count()).toBe(before);

    const subject = `After junk folders ${String(junk).length}`;
    await app.control('deliver', { to: accounts[0]!.email, subject });
    await page.locator(ROWS, { hasText: subject }).first().waitFor(WAIT);
    expect(await page.locator(FOLDER_ROWS).count()).toBe(before);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('a session revoked while the page is idle ends within one refused reconnect, with one check of it', async () => {
    const own = await app.token(DEMO.alice);
    const { context, page, errors } = await openAlice('/mail', own);
    await rowsShown(page);
    await liveReady();
    const asked = proxy.requests.length;
    const sockets = proxy.upgrades;
    // Signed out from another device: the service closes the socket (4401) and refuses it from now on.
    await app.rest(own, '/auth/logout', { method: 'POST' });
    await expect.poll(() => where(page), WAIT).toBe('/auth?next=/mail');
    expect(await page.evaluate(() => localStorage.getItem('quorvelle.token'))).toBeNull();
    await page.getByRole('button', { name: 'Sign in' }).first().waitFor(WAIT);
    const since = proxy.requests.slice(asked);
    const check = since.findIndex((request) => request.path === '/me');
    expect(since.filter((request) => request.path === '/me')).toHaveLength(1);
    // No storm: at most the one reconnect the refusal is learnt from, and nothing asked with the token once it was checked.
    expect(proxy.upgrades - sockets).toBeLessThanOrEqual(1);
    expect(since.slice(check + 1).filter((request) => request.authorized)).toEqual([]);
    expect(await page.locator(ROWS).count()).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('503 with Retry-After on every list answer at start shows the stored rows marked offline, after the mailboxes answered too', async () => {
    const { context, page, errors } = await openAlice();
    await rowsShown(page);
    await storedForNextStart(page);
    const stored = await shownIds(page);
    await expect.poll(() => page.locator(OFFLINE_MARK, { hasText: 'No connection' }).count(), WAIT).toBe(0);

    proxy.answer({ method: 'GET', path: '/mail/messages' }, 503, { error: { code: 'unavailable', message: 'Try again later' } }, { 'Retry-After': '30' });
    const mailboxes = page.waitForResponse((response) => new URL(response.url()).pathname === '/api/v1/mail/accounts', WAIT);
    const folderList = page.waitForResponse((response) => new URL(response.url()).pathname === '/api/v1/mail/folders', WAIT);
    await page.reload();
    await rowsShown(page);
    await Promise.all([mailboxes, folderList]);
    await painted(page);
    expect((await shownIds(page)).slice(0, 5)).toEqual(stored.slice(0, 5));
    await page.locator(OFFLINE_MARK, { hasText: 'No connection — showing cached mail' }).waitFor(WAIT);
    expect(proxy.requests.filter((request) => request.path === '/mail/messages').length).toBeGreaterThan(0);

    // The service answers again: the next list answer clears the mark.
    proxy.restore();
    await openFolder(page, folderOf('inbox'));
    await expect.poll(() => page.locator(OFFLINE_MARK, { hasText: 'No connection' }).count(), WAIT).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('a /me answer of 200 without the user keeps alice signed in with her mail, and her next offline start too', async () => {
    const { context, page, errors } = await openAlice();
    await rowsShown(page);
    await storedForNextStart(page);
    const stored = await shownIds(page);
    const session = await page.evaluate(() => localStorage.getItem('quorvelle.session'));
    expect(session).toContain(DEMO.alice.email);

    proxy.rewrite({ method: 'GET', path: '/me' }, (body) => ({ ...(body as object), user: undefined }));
    // The mail answers wait, so that what the page shows and keeps is only what it had stored.
    const mail = proxy.hold({ method: 'GET', path: /^\/mail\// });
    const me = page.waitForResponse((response) => new URL(response.url()).pathname === '/api/v1/me', WAIT);
    await page.reload();
    await me;
    await rowsShown(page);
    await painted(page);
    expect(await where(page)).toBe('/mail');
    await sidebarShown(page);
    expect(await page.evaluate(() => localStorage.getItem('quorvelle.token'))).not.toBeNull();
    // Nothing was taken from the answer: the stored user and the offline copy are as they were.
    expect(await page.evaluate(() => localStorage.getItem('quorvelle.session'))).toBe(session);
    const keys = await storedKeys(page);
    expect(keys).toContain('accounts');
    expect(keys).toContain('folders');
    expect(keys.some((key) => key.startsWith('list:unified:inbox'))).toBe(true);
    expect((await shownIds(page)).slice(0, 5)).toEqual(stored.slice(0, 5));
    mail.release();

    proxy.restore();
    proxy.refuse();
    await page.reload();
    await rowsShown(page);
    expect(await where(page)).toBe('/mail');
    expect((await shownIds(page)).slice(0, 5)).toEqual(stored.slice(0, 5));
    expect(errors).toEqual([]);
    await context.close();
  });
});
