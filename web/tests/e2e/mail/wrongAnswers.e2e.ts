// Wrong answers and wrong live frames, one table of each: every row has the
// service say something the page cannot use, and asserts what the user sees
// (no blank pane, no uncaught error, the rest working, the next start working).
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { startFaultProxy, type FaultProxy, type Match } from '../support/faultProxy';
import { where } from '../support/page';
import { DEMO, startApp, type AppHarness } from '../support/service';
import { FOLDER_ROWS, openThroughProxy, painted, ROWS, shownIds, WAIT, type Watched } from './throughProxy';

let app: AppHarness;
let proxy: FaultProxy;
let token: string;

interface Row {
  id: string;
  accountId: string;
  folderId: string;
  subject: string;
  from: { name: string; email: string } | null;
}

interface AccountRecord {
  id: string;
  email: string;
}

let accounts: AccountRecord[];


beforeAll(async () => {
  app = await startApp();
  proxy = await startFaultProxy(app.service.url);
  token = await app.token(DEMO.alice);
  accounts = await app.rest<AccountRecord[]>(token, '/mail/accounts');
});

afterEach(() => {
  proxy.restore();
});

afterAll(async () => {
  await proxy?.close();
  await app?.close();
});


function openAlice(): Promise<Watched> {
  return openThroughProxy(app, proxy, token);
}

async function wholePage(page: Page): Promise<void> {
  await page.waitForSelector('[data-testid="all-inboxes"]', WAIT);
  await page.waitForSelector(FOLDER_ROWS, WAIT);
  await page.waitForSelector(ROWS, WAIT);
}

/** The page has stored its mailboxes and All Inboxes' rows for the next start. */
async function storedForNextStart(page: Page): Promise<void> {
  await expect
    .poll(
      () =>
        page.evaluate(
          () =>
            new Promise<boolean>((resolve) => {
              const request = indexedDB.open('quorvelle');
              request.onerror = () => resolve(false);
              request.onsuccess = () => {
                const db = request.result;
                if (!db.objectStoreNames.contains('kv')) return resolve(false);
                const keys = db.transaction('kv').objectStore('kv').getAllKeys();
                keys.onsuccess = () => {
                  const names = keys.result.map(String);
                  resolve(names.includes('folders') && names.some((key) => key.startsWith('list:unified:inbox')));
                };
                keys.onerror = () => resolve(false);
              };
            }),
        ),
      WAIT,
    )
    .toBe(true);
}

type Change = (body: unknown) => unknown;

const firstRowWith = (changes: Record<string, unknown>): Change => (body) => {
  const page = body as { items: Row[] };
  return { ...page, items: page.items.map((row, i) => (i === 0 ? { ...row, ...changes } : row)) };
};

interface AnswerCase {
  match: Match;
  /** The service's answer changed, or the proxy's own answer instead of it. */
  change?: Change;
  instead?: { status: number; body: unknown };
  /** What the user sees of the list: all rows but the first, its rows each once, or the stored rows. */
  list: 'all but the first' | 'each once' | 'stored';
  /** A record was dropped, and the warning names its kind. */
  warns?: string;
}

const wrongAnswers: [string, AnswerCase][] = [
  ['a folder whose name is null', { match: { method: 'GET', path: '/mail/folders' }, change: (body) => [...(body as object[]), { id: 'f-null', accountId: 'x', name: null }], list: 'stored', warns: 'folder record' }],
  ['a folder list that is an object', { match: { method: 'GET', path: '/mail/folders' }, change: (body) => ({ items: body }), list: 'stored', warns: 'folder list' }],
  ['a mailbox that is null', { match: { method: 'GET', path: '/mail/accounts' }, change: (body) => [...(body as object[]), null], list: 'stored', warns: 'account record' }],
  ['a row without a sender', { match: { method: 'GET', path: '/mail/messages' }, change: firstRowWith({ from: null }), list: 'all but the first', warns: 'message row record' }],
  ['a row whose date is a number', { match: { method: 'GET', path: '/mail/messages' }, change: firstRowWith({ date: 0 }), list: 'all but the first', warns: 'message row record' }],
  ['a row whose id is missing', { match: { method: 'GET', path: '/mail/messages' }, change: firstRowWith({ id: undefined }), list: 'all but the first', warns: 'message row record' }],
  [
    'a page listing one id twice',
    { match: { method: 'GET', path: '/mail/messages' }, change: (body) => ({ ...(body as object), items: [...(body as { items: Row[] }).items, (body as { items: Row[] }).items[0]] }), list: 'each once' },
  ],
  ['a page whose items are a text', { match: { method: 'GET', path: '/mail/messages' }, change: (body) => ({ ...(body as object), items: 'abc' }), list: 'stored', warns: 'message row list' }],
  ['a 200 whose body is an HTML page', { match: { method: 'GET', path: '/mail/messages' }, instead: { status: 200, body: '<html><body>Bad gateway</body></html>' }, list: 'stored' }],
  ['a 200 with an empty body', { match: { method: 'GET', path: '/mail/messages' }, instead: { status: 200, body: '' }, list: 'stored' }],
  ['who is signed in, without the user', { match: { method: 'GET', path: '/me' }, change: (body) => ({ ...(body as object), user: null }), list: 'stored', warns: 'signed-in user record' }],
  ['who is signed in, as a list', { match: { method: 'GET', path: '/me' }, change: () => [], list: 'stored', warns: 'signed-in user record' }],
];

describe('wrong answers', () => {
  it.each(wrongAnswers)('%s: the page stays whole, with the rest of its mail, and the next start works', async (_name, wrong) => {
    const { context, page, errors, dropped } = await openAlice();
    await wholePage(page);
    await storedForNextStart(page);
    const stored = await shownIds(page);
    const folderCount = await page.locator(FOLDER_ROWS).count();
    const { items } = await app.rest<{ items: Row[] }>(token, '/mail/messages?role=inbox&limit=50&threads=1');

    if (wrong.change !== undefined) proxy.rewrite(wrong.match, wrong.change);
    else proxy.answer(wrong.match, wrong.instead!.status, wrong.instead!.body);
    const answered = page.waitForResponse((response) => new URL(response.url()).pathname === `/api/v1${String(wrong.match.path)}`, WAIT);
    await page.reload();
    await answered;
    await wholePage(page);
    await painted(page);

    expect(await where(page)).toBe('/mail');
    expect(await page.locator(FOLDER_ROWS).count()).toBe(folderCount);
    const shown = await shownIds(page);
    expect(new Set(shown).size).toBe(shown.length);
    if (wrong.list === 'all but the first') {
      expect(shown).not.toContain(items[0]!.id);
      expect(shown.slice(0, 3)).toEqual(items.slice(1, 4).map((row) => row.id));
    } else {
      expect(shown.slice(0, 5)).toEqual((wrong.list === 'each once' ? items.map((row) => row.id) : stored).slice(0, 5));
    }
    if (wrong.warns !== undefined) expect(dropped.some((text) => text.includes(wrong.warns!))).toBe(true);

    // The service is right again: the next start shows everything.
    proxy.restore();
    await page.reload();
    await wholePage(page);
    await expect.poll(async () => (await shownIds(page)).slice(0, 3), WAIT).toEqual(items.slice(0, 3).map((row) => row.id));
    expect(await page.locator(FOLDER_ROWS).count()).toBe(folderCount);
    expect(errors).toEqual([]);
    await context.close();
  });
});

const message = (changes: Record<string, unknown>) => ({
  id: 'frame-message',
  accountId: 'a',
  folderId: 'f',
  threadId: 't',
  from: { name: 'Frame', email: 'frame@example.test' },
  subject: 'From a frame',
  snippet: '',
  date: new Date().toISOString(),
  seen: false,
  flagged: false,
  answered: false,
  hasAttachments: false,
  ...changes,
});

const wrongFrames: [string, unknown][] = [
  ['message.new with null data', { type: 'message.new', data: null }],
  ['message.new of a conversation with from: null', { type: 'message.new', data: { message: message({ from: null }), notify: true } }],
  ['message.new with a message that is a text', { type: 'message.new', data: { message: 'hello', notify: true } }],
  ['account.updated with null data', { type: 'account.updated', data: null }],
  ['account.updated without an id', { type: 'account.updated', data: { email: 'x@example.test' } }],
  ['folders.updated whose folders are a text', { type: 'folders.updated', data: { accountId: 'ACCOUNT', folders: 'abc' } }],
  ['folders.updated whose folders are empty records', { type: 'folders.updated', data: { accountId: 'ACCOUNT', folders: [{}] } }],
  ['folder.updated without a name', { type: 'folder.updated', data: { id: 'f-x', accountId: 'ACCOUNT', name: null } }],
  ['message.updated with a subject of null', { type: 'message.updated', data: { message: { id: 'FIRST', subject: null } } }],
  ['message.flags with seen as a text', { type: 'message.flags', data: { id: 'FIRST', seen: 'yes' } }],
  ['messages.deleted whose ids are a text', { type: 'messages.deleted', data: { ids: 'FIRST' } }],
  ['folder.read with no data', { type: 'folder.read' }],
  ['a frame that is not JSON', '{"type":"message.new",'],
  ['a frame that is a number', '42'],
];

/** Frames that are not even a frame carry no record to name: they are dropped without a warning. */
const UNNAMED = new Set(['a frame that is not JSON', 'a frame that is a number']);

describe('wrong live frames', () => {
  let watched: Watched;
  let first: string;
  let folderCount: number;

  beforeAll(async () => {
    watched = await openAlice();
    await wholePage(watched.page);
    // The page's live socket is authenticated at the service (polled: expect.poll belongs to tests).
    const connected = async () => ((await app.control(`connections?user=${DEMO.alice.email}`)) as { count: number }).count > 0;
    for (const ceiling = Date.now() + WAIT.timeout; !(await connected()); ) {
      if (Date.now() > ceiling) throw new Error('the page never connected its live socket');
      await new Promise((resolve) => setImmediate(resolve));
    }
    first = (await shownIds(watched.page))[0]!;
    folderCount = await watched.page.locator(FOLDER_ROWS).count();
  });

  afterAll(async () => {
    await watched?.context.close();
  });

  it.each(wrongFrames)('%s is dropped: nothing changes on screen, and new mail still shows live', async (name, frame) => {
    const { page, errors, dropped } = watched;
    const warned = dropped.length;
    const text = typeof frame === 'string' ? frame : JSON.stringify(frame).replaceAll('ACCOUNT', accounts[0]!.id).replaceAll('FIRST', first);
    const firstRow = page.locator(`${ROWS}[data-id="${first}"]`);
    const before = await firstRow.innerText();
    expect(proxy.push(text)).toBe(1);

    const subject = `Still live after ${name}`;
    await app.control('deliver', { to: accounts[0]!.email, subject });
    await page.locator(ROWS, { hasText: subject }).first().waitFor(WAIT);
    expect(await page.locator(ROWS, { hasText: 'From a frame' }).count()).toBe(0);
    expect(await page.locator(FOLDER_ROWS).count()).toBe(folderCount);
    expect(await firstRow.innerText()).toBe(before);
    await expect.poll(() => dropped.length - warned, WAIT).toBe(UNNAMED.has(name) ? 0 : 1);
    expect(errors).toEqual([]);
  });
});
