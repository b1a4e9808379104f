import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MessageSummary } from '@/api';
import {
  account,
  ACCOUNTS,
  at,
  FOLDERS,
  full,
  ids,
  later,
  mailbox,
  ok,
  refused,
  route,
  row,
  rows,
  serve,
  settle,
  startMail,
  thread,
  withPicture,
  type MailRoute,
  type Reply,
} from './harness';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('accounts and folders', () => {
  it('a folder record without a name is dropped: the others show and are stored, and the next offline start has them', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const broken = [...FOLDERS, { ...FOLDERS[1]!, id: 'bad1', name: null }] as unknown as typeof FOLDERS;
    serve(...mailbox(rows(2), broken));
    const first = await startMail();
    await first.store.loadAccounts();
    expect(ids(first.store.folders)).toEqual(ids(FOLDERS));
    expect(warn).toHaveBeenCalledTimes(1);
    expect(String(warn.mock.calls[0]![0])).toContain('folder record');
    expect(String(warn.mock.calls[0]![0])).toContain('bad1');
    await settle();
    expect(await first.peek!.get('folders')).toEqual(FOLDERS);

    serve(route('GET', /.*/, 'offline'));
    const again = await startMail({ database: first.factory });
    await again.store.loadAccounts();
    expect(ids(again.store.folders)).toEqual(ids(FOLDERS));
  });

  it('a stored folder list holding a record this build cannot read starts with the others', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    serve(route('GET', /.*/, 'offline'));
    const { store } = await startMail({ stored: { accounts: ACCOUNTS, folders: [...FOLDERS, { id: 'bad1', name: null }] } });
    await store.loadAccounts();
    expect(store.loaded).toBe(true);
    expect(ids(store.folders)).toEqual(ids(FOLDERS));
  });

  it('a first page listing one id twice shows it once', async () => {
    serve(...mailbox([row('m1', { date: at(3) }), row('m2', { date: at(2) }), row('m1', { date: at(3) })]));
    const { store } = await startMail();
    await store.loadAccounts();
    await store.reload();
    expect(ids(store.items)).toEqual(['m1', 'm2']);
  });

  it('loads both in parallel, clears offline and stores them for the next start', async () => {
    const service = serve(...mailbox());
    const { store, peek } = await startMail();
    store.offline = true;
    await store.loadAccounts();
    expect(store.loaded).toBe(true);
    expect(store.offline).toBe(false);
    expect(ids(store.accounts)).toEqual(['a1']);
    expect(store.folders).toHaveLength(FOLDERS.length);
    expect(service.count('GET', '/mail/accounts')).toBe(1);
    await settle();
    expect(await peek!.get('accounts')).toEqual(ACCOUNTS);
    expect(await peek!.get('folders')).toEqual(FOLDERS);
  });

  it('starts offline from the cache: mailboxes, list and a stored body show', async () => {
    serve(...mailbox(rows(3)));
    const first = await startMail();
    await first.store.loadAccounts();
    await first.store.reload();
    await first.store.open('m2');
    await settle();

    serve(route('GET', /.*/, 'offline'));
    const again = await startMail({ database: first.factory });
    await again.store.loadAccounts();
    expect(again.store.loaded).toBe(true);
    expect(again.store.offline).toBe(true);
    expect(ids(again.store.accounts)).toEqual(['a1']);
    await again.store.reload();
    expect(ids(again.store.items)).toEqual(['m1', 'm2', 'm3']);
    expect(again.store.listError).toBeNull();
    await again.store.open('m2');
    expect(again.store.openMessage?.body.text).toBe('m2');
    expect(again.store.openError).toBeNull();
    expect(again.store.openLoading).toBe(false);
  });

  it.each([
    ['answers', ok([account('a1'), account('a2')]), false, ['a1', 'a2']],
    ['fails', refused('down', 503), true, ['a1']],
  ])('a start with stored mailboxes is done before the service answers; when the service %s the store follows', async (_name, reply, offline, expected) => {
    const accounts = later();
    const service = serve(route('GET', '/mail/accounts', () => accounts.promise), ...mailbox());
    const { store } = await startMail({ stored: { accounts: ACCOUNTS, folders: FOLDERS } });
    await store.loadAccounts();
    expect(store.loaded).toBe(true);
    expect(ids(store.accounts)).toEqual(['a1']);
    expect(service.count('GET', '/mail/accounts')).toBe(1);
    accounts.release(reply);
    await settle();
    expect(store.offline).toBe(offline);
    expect(ids(store.accounts)).toEqual(expected);
  });

  it('a service answer equal to the stored mailboxes leaves the shown objects in place', async () => {
    serve(...mailbox());
    const { store } = await startMail({ stored: { accounts: ACCOUNTS, folders: FOLDERS } });
    await store.loadAccounts();
    const shown = { accounts: store.accounts, folders: store.folders };
    await settle();
    expect(store.accounts).toBe(shown.accounts);
    expect(store.folders).toBe(shown.folders);
  });

  it('asks the service without waiting for the stored copy', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const service = serve(...mailbox(rows(2)));
    const { store } = await startMail({ database: 'hangs' });
    const loading = Promise.all([store.loadAccounts(), store.reload()]);
    await settle();
    expect(service.count('GET', '/mail/accounts')).toBe(1);
    expect(service.count('GET', '/mail/folders')).toBe(1);
    expect(service.count('GET', '/mail/messages')).toBe(1);
    vi.advanceTimersByTime(3000);
    await loading;
    expect(ids(store.items)).toEqual(['m1', 'm2']);
  });

  it('rejects a first start offline with nothing cached, and stays not loaded', async () => {
    serve(route('GET', /.*/, 'offline'));
    const { store } = await startMail();
    await expect(store.loadAccounts()).rejects.toThrow('network error');
    expect(store.loaded).toBe(false);
  });

  it('after something was loaded a failure only sets offline', async () => {
    const service = serve(...mailbox());
    const { store } = await startMail();
    await store.loadAccounts();
    service.use(route('GET', '/mail/folders', refused('down', 503)));
    await expect(store.loadAccounts()).resolves.toBeUndefined();
    expect(store.offline).toBe(true);
    expect(store.folders).toHaveLength(FOLDERS.length);
  });
});

describe('reading the stored copy ahead', () => {
  it('a signed-in start opens the database and reads before any load asks', async () => {
    const { IDBFactory } = await import('fake-indexeddb');
    const factory = new IDBFactory();
    const open = vi.spyOn(factory, 'open');
    await startMail({ database: factory });
    expect(open).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['nothing written since', false, false, ['c1']],
    ['this page wrote the key since', true, false, ['w1']],
    ['too long ago', false, true, ['c2']],
  ])('a read ahead answers the first get when %s', async (_name, written, late, expected) => {
    const { IDBFactory } = await import('fake-indexeddb');
    const factory = new IDBFactory();
    const { createOfflineCache, READ_AHEAD_MS } = await import('@/stores/mail/cache');
    const cache = createOfflineCache(() => factory);
    const other = createOfflineCache(() => factory);
    await other.set('k', rows(1, {}, 'c'));
    cache.readAhead(['k']);
    // Read after the read ahead took its time, so the mocked clock is past its age on any machine.
    const now = Date.now();
    await settle();
    // Another page's later write is not seen by the read ahead, only by a fresh read.
    await other.set('k', rows(2, {}, 'c').slice(1));
    if (written) await cache.set('k', rows(1, {}, 'w'));
    if (late) vi.spyOn(Date, 'now').mockReturnValue(now + READ_AHEAD_MS + 1);
    expect(ids((await cache.get<MessageSummary[]>('k'))!)).toEqual(expected);
    // Taken once: the next get reads afresh.
    expect(ids((await cache.get<MessageSummary[]>('k'))!)).toEqual(written ? ['w1'] : ['c2']);
  });
});

describe('the view query', () => {
  it.each([
    ['all inboxes, conversations', { kind: 'unified', role: 'inbox' }, false, '', true, 'role=inbox&limit=50&threads=1'],
    ['all flagged, messages', { kind: 'unified', role: 'flagged' }, false, '', false, 'flagged=1&limit=50'],
    ['a folder, unread only', { kind: 'folder', folderId: 'f 1' }, true, '', true, 'folder=f+1&unread=1&limit=50&threads=1'],
    ['a search, trimmed', { kind: 'folder', folderId: 'in1' }, false, '  hello world ', false, 'folder=in1&q=hello+world&limit=50'],
    ['a blank search is none', { kind: 'unified', role: 'inbox' }, false, '   ', false, 'role=inbox&limit=50'],
  ] as const)('%s', async (_name, selection, unreadOnly, search, threads, expected) => {
    const service = serve(...mailbox());
    const { store } = await startMail({ threads });
    store.selection = { ...selection };
    store.unreadOnly = unreadOnly;
    store.search = search;
    await store.reload();
    const sent = service.requests.filter((r) => r.path === '/mail/messages')[0]!;
    expect(new URLSearchParams(sent.query).toString()).toBe(expected);
  });
});

describe('the list cache', () => {
  it.each([
    ['a plain conversation view', true, false, '', 'list:unified:inbox:t', true],
    ['a plain message view', false, false, '', 'list:unified:inbox:m', true],
    ['an unread-only view', true, true, '', 'list:unified:inbox:t', false],
    ['a searched view', true, false, 'x', 'list:unified:inbox:t', false],
  ])('%s is written: %s', async (_name, threads, unreadOnly, search, key, cached) => {
    const service = serve(...mailbox(rows(2)), route('GET', '/mail/messages', (r) => ok({ items: r.query.deep ? [] : rows(2) })));
    const { store, peek } = await startMail({ threads });
    store.unreadOnly = unreadOnly;
    store.search = search;
    await store.reload();
    await settle();
    expect(await peek!.get(key)).toEqual(cached ? rows(2) : undefined);
    expect(service.count('GET', '/mail/messages')).toBe(search === '' ? 1 : 2);
  });

  it.each([
    ['an unread-only view', true, ''],
    ['a searched view', false, 'x'],
  ])('%s never shows cached rows', async (_name, unreadOnly, search) => {
    const page = later();
    serve(route('GET', '/mail/messages', () => page.promise));
    const { store } = await startMail({ stored: { 'list:unified:inbox:t': rows(2) } });
    store.unreadOnly = unreadOnly;
    store.search = search;
    const loading = store.reload();
    await settle();
    expect(store.items).toEqual([]);
    page.release(ok({ items: [] }));
    await loading;
  });

  it.each([
    ['equal', rows(3), 'same list'],
    ['with one row changed', [...rows(3).slice(0, 2), row('m3', { seen: true, subject: 'changed' })], 'm1 m2'],
    ['in another order', rows(3).reverse(), 'm1 m2 m3'],
  ])('a first page %s to the stored rows keeps the unchanged row objects', async (_name, answer, kept) => {
    const page = later();
    serve(route('GET', '/mail/messages', () => page.promise));
    const { store } = await startMail({ stored: { 'list:unified:inbox:t': rows(3) } });
    const loading = store.reload();
    await settle();
    const shown = store.items;
    expect(ids(shown)).toEqual(['m1', 'm2', 'm3']);
    page.release(ok({ items: answer }));
    await loading;
    expect(ids(store.items)).toEqual(ids(answer));
    if (kept === 'same list') expect(store.items).toBe(shown);
    else {
      const keptIds = kept.split(' ');
      for (const item of store.items) {
        const before = shown.find((r) => r.id === item.id)!;
        expect(item === before).toBe(keptIds.includes(item.id));
      }
      expect(store.items.find((r) => r.id === 'm3')?.subject).toBe(answer.find((r) => r.id === 'm3')!.subject);
    }
  });

  it('shows the cached page while the list is empty, and never over shown rows', async () => {
    const page = later();
    serve(route('GET', '/mail/messages', () => page.promise));
    const { store } = await startMail({ stored: { 'list:unified:inbox:t': rows(2, {}, 'c') } });
    const first = store.reload();
    await settle();
    expect(ids(store.items)).toEqual(['c1', 'c2']);
    expect(store.loading).toBe(true);
    page.release(ok({ items: rows(1) }));
    await first;
    expect(ids(store.items)).toEqual(['m1']);

    const second = later();
    serve(route('GET', '/mail/messages', () => second.promise));
    const next = store.reload();
    await settle();
    expect(ids(store.items)).toEqual(['m1']);
    second.release(ok({ items: rows(2) }));
    await next;
    expect(ids(store.items)).toEqual(['m1', 'm2']);
  });
});

describe('a failed first page', () => {
  it('keeps the rows shown and sets offline', async () => {
    const service = serve(...mailbox(rows(2)));
    const { store } = await startMail();
    await store.reload();
    service.use(route('GET', '/mail/messages', 'offline'));
    await store.reload();
    expect(ids(store.items)).toEqual(['m1', 'm2']);
    expect(store.offline).toBe(true);
    expect(store.listError).toBeNull();
    expect(store.loading).toBe(false);
  });

  it('with nothing to show leaves the list empty with the error', async () => {
    serve(route('GET', '/mail/messages', refused('Mailbox unavailable', 503)));
    const { store } = await startMail();
    await expect(store.reload()).resolves.toBeUndefined();
    expect(store.items).toEqual([]);
    expect(store.listError).toBe('Mailbox unavailable');
    expect(store.loading).toBe(false);
  });

  it("never leaves another view's rows under the new view", async () => {
    const service = serve(...mailbox(rows(2)));
    const { store } = await startMail();
    await store.loadAccounts();
    await store.reload();
    service.use(route('GET', '/mail/messages', 'offline'));
    store.select({ kind: 'folder', folderId: 'arch1' });
    await settle();
    expect(store.items).toEqual([]);
    expect(store.listError).toBe('network error');
    expect(store.loading).toBe(false);
  });
});

describe('stale answers are dropped', () => {
  it('an older first page after a newer one', async () => {
    const slow = later();
    let call = 0;
    serve(route('GET', '/mail/messages', () => (++call === 1 ? slow.promise : ok({ items: rows(1, {}, 'new') }))));
    const { store } = await startMail();
    const first = store.reload();
    await settle();
    await store.reload();
    slow.release(ok({ items: rows(3, {}, 'old') }));
    await first;
    expect(ids(store.items)).toEqual(['new1']);
    expect(store.loading).toBe(false);
  });

  it('a failed older first page changes nothing', async () => {
    const slow = later();
    let call = 0;
    serve(route('GET', '/mail/messages', () => (++call === 1 ? slow.promise : ok({ items: rows(1) }))));
    const { store } = await startMail();
    const first = store.reload();
    await settle();
    await store.reload();
    slow.release(refused('gone'));
    await first;
    expect(store.listError).toBeNull();
    expect(store.offline).toBe(false);
    expect(ids(store.items)).toEqual(['m1']);
  });

  it('a next page that answers after a reload', async () => {
    const more = later();
    serve(
      route('GET', '/mail/messages', (r) => (r.query.cursor ? more.promise : ok({ items: rows(2), nextCursor: 'c2' }))),
    );
    const { store } = await startMail();
    await store.reload();
    const paging = store.loadMore();
    expect(store.loading).toBe(true);
    await store.reload();
    more.release(ok({ items: rows(2, {}, 'p') }));
    await paging;
    expect(ids(store.items)).toEqual(['m1', 'm2']);
    expect(store.cursor).toBe('c2');
    expect(store.loading).toBe(false);
  });

  it('a deep search whose reload was replaced, and its flag is cleared', async () => {
    const deep = later();
    serve(route('GET', '/mail/messages', (r) => (r.query.deep ? deep.promise : ok({ items: r.query.q ? rows(1, {}, 's') : rows(1) }))));
    const { store } = await startMail();
    store.search = 'abc';
    await store.reload();
    expect(store.deepSearching).toBe(true);
    store.search = '';
    await store.reload();
    expect(store.deepSearching).toBe(false);
    deep.release(ok({ items: rows(2, {}, 'deep') }));
    await settle();
    expect(ids(store.items)).toEqual(['m1']);
    expect(store.deepSearching).toBe(false);
  });

  it('an open that answers after a newer open', async () => {
    const slow = later();
    serve(...mailbox(), route('GET', '/mail/messages/a', () => slow.promise));
    const { store } = await startMail();
    const first = store.open('a');
    await store.open('b');
    slow.release(ok(full('a')));
    await first;
    expect(store.selectedId).toBe('b');
    expect(store.openMessage?.id).toBe('b');
    expect(store.openLoading).toBe(false);
  });

  it('a failed open that answers after a newer open', async () => {
    const slow = later();
    serve(...mailbox(), route('GET', '/mail/messages/a', () => slow.promise));
    const { store } = await startMail();
    const first = store.open('a');
    await store.open('b');
    slow.release(refused('nope', 404, 'not_found'));
    await first;
    expect(store.openError).toBeNull();
    expect(store.openMessage?.id).toBe('b');
  });
});

describe('a reset while loads run', () => {
  it('drops the page, the message and the accounts; loadFull fails with "Session changed"', async () => {
    const page = later();
    const message = later();
    const accounts = later();
    serve(
      route('GET', '/mail/messages', () => page.promise),
      route('GET', '/mail/messages/x', () => message.promise),
      route('GET', '/mail/accounts', () => accounts.promise),
      route('GET', '/mail/folders', ok(FOLDERS)),
    );
    const { store } = await startMail();
    const listing = store.reload();
    const full1 = store.loadFull('x');
    const opening = store.open('x');
    const accountsLoad = store.loadAccounts();
    await settle();
    store.reset();
    page.release(ok({ items: rows(2) }));
    message.release(ok(full('x')));
    accounts.release(ok(ACCOUNTS));
    await expect(full1).rejects.toThrow('Session changed');
    await listing;
    await opening;
    await accountsLoad;
    expect(store.items).toEqual([]);
    expect(store.accounts).toEqual([]);
    expect(store.loaded).toBe(false);
    expect(store.openMessage).toBeNull();
    expect(store.openError).toBeNull();
    expect(store.loading).toBe(false);
    expect(store.openLoading).toBe(false);
  });

  it('empties the cache', async () => {
    serve(...mailbox(rows(1)));
    const { store, peek } = await startMail();
    await store.loadAccounts();
    await store.reload();
    await settle();
    store.reset();
    await settle();
    expect(await peek!.get('accounts')).toBeUndefined();
    expect(await peek!.get('list:unified:inbox:t')).toBeUndefined();
  });
});

describe('paging', () => {
  it('fetches from the mail server when the service says so, and asks for the same page after a failure', async () => {
    const more = later();
    const service = serve(
      route('GET', '/mail/messages', (r) =>
        r.query.cursor ? more.promise : ok({ items: rows(2), nextCursor: 'c1', more: 'server' }),
      ),
    );
    const { store } = await startMail();
    await store.reload();
    expect(store.serverMore).toBe(true);
    expect(store.exhausted).toBe(false);
    const paging = store.loadMore();
    expect(store.loadingOlder).toBe(true);
    await store.loadMore(); // ignored while loading
    more.release(refused('mail server down', 502));
    await expect(paging).rejects.toThrow('mail server down');
    expect(store.loading).toBe(false);
    expect(store.loadingOlder).toBe(false);
    expect(store.cursor).toBe('c1');
    expect(store.serverMore).toBe(true);

    service.use(route('GET', '/mail/messages', () => ok({ items: [row('m2'), row('m3', { date: at(5) })] })));
    await store.loadMore();
    const pages = service.requests.filter((r) => r.query.cursor);
    expect(pages.map((r) => [r.query.cursor, r.query.older])).toEqual([
      ['c1', '1'],
      ['c1', '1'],
    ]);
    expect(ids(store.items)).toEqual(['m1', 'm2', 'm3']);
    expect(store.exhausted).toBe(true);
    expect(store.serverMore).toBe(false);
    const before = service.requests.length;
    await store.loadMore();
    expect(service.requests.length).toBe(before);
  });
});

describe('taking in a next page', () => {
  // The browser's idle callbacks, run when the test says the page is idle.
  function idleQueue() {
    const waiting: Array<{ run: () => void; timeout: number | undefined }> = [];
    vi.stubGlobal('requestIdleCallback', (run: () => void, options?: { timeout?: number }) => {
      waiting.push({ run, timeout: options?.timeout });
      return waiting.length;
    });
    return {
      waiting,
      runAll() {
        for (const entry of waiting.splice(0)) entry.run();
      },
    };
  }

  it('waits for an idle moment (a bounded wait) before the rows join the list', async () => {
    const idle = idleQueue();
    serve(
      route('GET', '/mail/messages', (r) =>
        ok(r.query.cursor ? { items: rows(2, {}, 'p') } : { items: rows(2), nextCursor: 'c1' }),
      ),
    );
    const { store } = await startMail();
    await store.reload();
    const paging = store.loadMore();
    await settle();
    expect(ids(store.items)).toEqual(['m1', 'm2']);
    expect(store.loading).toBe(true);
    expect(idle.waiting).toHaveLength(1);
    expect(idle.waiting[0]!.timeout).toBeGreaterThan(0);
    idle.runAll();
    await paging;
    expect(ids(store.items)).toEqual(['m1', 'm2', 'p1', 'p2']);
    expect(store.exhausted).toBe(true);
    expect(store.loading).toBe(false);
  });

  it('drops a page still waiting when the view was loaded again', async () => {
    const idle = idleQueue();
    serve(
      route('GET', '/mail/messages', (r) =>
        ok(r.query.cursor ? { items: rows(2, {}, 'p') } : { items: rows(1), nextCursor: 'c1' }),
      ),
    );
    const { store } = await startMail();
    await store.reload();
    const paging = store.loadMore();
    await settle();
    await store.reload();
    idle.runAll();
    await paging;
    expect(ids(store.items)).toEqual(['m1']);
    expect(store.cursor).toBe('c1');
  });
});

describe('changing the view and the filters', () => {
  it('selecting the view already shown makes no request and keeps the open message', async () => {
    const service = serve(...mailbox(rows(2)));
    const { store } = await startMail();
    await store.loadAccounts();
    await store.reload();
    await store.open('m1');
    const before = service.requests.length;
    store.select({ kind: 'unified', role: 'inbox' });
    expect(service.requests.length).toBe(before);
    expect(store.openMessage?.id).toBe('m1');

    store.select({ kind: 'folder', folderId: 'in1' });
    expect(store.openMessage).toBeNull();
    expect(store.selectedId).toBeNull();
    await settle();
    expect(service.last('GET', '/mail/messages')?.query.folder).toBe('in1');
  });

  it('typing five characters within 200 ms of each other reloads once', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const service = serve(...mailbox());
    const { store } = await startMail();
    for (const text of ['h', 'he', 'hel', 'hell', 'hello']) {
      store.setSearch(text);
      expect(store.search).toBe(text);
      vi.advanceTimersByTime(150);
    }
    expect(service.count('GET', '/mail/messages')).toBe(0);
    vi.advanceTimersByTime(50);
    await settle();
    const sent = service.requests.filter((r) => r.path === '/mail/messages');
    expect(sent.map((r) => [r.query.q, r.query.deep])).toEqual([
      ['hello', undefined],
      ['hello', '1'],
    ]);
  });

  it('the unread-only switch reloads at once', async () => {
    const service = serve(...mailbox());
    const { store } = await startMail();
    store.setUnreadOnly(true);
    await settle();
    expect(service.last('GET', '/mail/messages')?.query.unread).toBe('1');
  });
});

describe('the deep search', () => {
  it("appends the mail server's additional rows sorted by date, keeping equal dates in order", async () => {
    serve(
      route('GET', '/mail/messages', (r) =>
        r.query.deep
          ? ok({ items: [row('d-old', { date: at(9) }), row('s1', { date: at(1) }), row('d-new', { date: at(0) }), row('d-same', { date: at(2) })] })
          : ok({ items: [row('s1', { date: at(1) }), row('s2', { date: at(2) })], nextCursor: 'k' }),
      ),
    );
    const { store } = await startMail();
    store.search = 'x';
    await store.reload();
    await settle();
    expect(ids(store.items)).toEqual(['d-new', 's1', 's2', 'd-same', 'd-old']);
    expect(store.deepSearching).toBe(false);
    expect(store.cursor).toBe('k');
  });

  it('a failed deep search is ignored', async () => {
    serve(route('GET', '/mail/messages', (r) => (r.query.deep ? refused('slow') : ok({ items: rows(1) }))));
    const { store } = await startMail();
    store.search = 'x';
    await store.reload();
    await settle();
    expect(ids(store.items)).toEqual(['m1']);
    expect(store.deepSearching).toBe(false);
    expect(store.listError).toBeNull();
  });
});

describe('full messages', () => {
  it('holds 60 in memory: the 61st drops the first put in, even if it was opened again', async () => {
    const service = serve(...mailbox());
    const { store } = await startMail();
    for (let i = 1; i <= 60; i += 1) await store.loadFull(`b${i}`);
    await store.loadFull('b1');
    expect(service.count('GET', '/mail/messages/b1')).toBe(1);
    await store.loadFull('b61');
    await store.loadFull('b2');
    await store.loadFull('b1');
    expect(service.count('GET', '/mail/messages/b1')).toBe(2);
    expect(service.count('GET', '/mail/messages/b2')).toBe(1);
  });

  it('holds bodies up to a bound in bytes too: large ones push the longest held out, the one just held stays however large', async () => {
    const { BODY_MEMORY_BYTES } = await import('@/stores/mail/context');
    // Each of these takes a quarter of the bound less a little; the giant one alone more than all of it.
    const size = (id: string) => (id === 'giant' ? BODY_MEMORY_BYTES : id.startsWith('big') ? BODY_MEMORY_BYTES / 4 - 1024 : 4);
    const service = serve(...mailbox());
    service.use(
      route('GET', /^\/mail\/messages\/[^/]+$/, (r) => {
        const id = r.path.split('/').pop()!;
        return ok(full(id, { body: { html: '', text: 'x'.repeat(size(id) / 2) } }));
      }),
    );
    const { store } = await startMail();
    for (const id of ['small1', 'big1', 'big2', 'big3', 'big4']) await store.loadFull(id);
    expect(store.heldInMemory().bodies).toBe(5);
    await store.loadFull('big5');
    // The small one and big1, held longest, went: the rest fits the bound again.
    expect(store.heldInMemory().bodies).toBe(4);
    expect(store.heldInMemory().bodyChars * 2).toBeLessThanOrEqual(BODY_MEMORY_BYTES);
    await store.loadFull('big2');
    expect(service.count('GET', '/mail/messages/big2')).toBe(1);
    await store.loadFull('small1');
    expect(service.count('GET', '/mail/messages/small1')).toBe(2);
    await store.loadFull('giant');
    expect(store.heldInMemory().bodies).toBe(1);
    await store.loadFull('giant');
    expect(service.count('GET', '/mail/messages/giant')).toBe(1);
  });

  it.each([
    ['a transport failure', 'offline' as const, 'stored'],
    ['a server failure', refused('busy', 503), 'stored'],
    ['a missing message', refused('Message not found', 404, 'not_found'), 'Message not found'],
  ])('after %s the stored copy stands in only when the service could not answer', async (_name, answer, expected) => {
    serve(...mailbox());
    const first = await startMail();
    await first.store.loadFull('x');
    await settle();
    const service = serve(route('GET', '/mail/messages/x', answer));
    const { store } = await startMail({ database: first.factory });
    if (expected === 'stored') {
      expect((await store.loadFull('x')).body.text).toBe('x');
      expect(store.offline).toBe(true);
    } else {
      await expect(store.loadFull('x')).rejects.toThrow(expected);
      expect(store.offline).toBe(false);
    }
    expect(service.count('GET', '/mail/messages/x')).toBe(1);
  });

  it('without a stored copy the open shows the error', async () => {
    serve(route('GET', /.*/, 'offline'));
    const { store } = await startMail();
    await store.open('x');
    expect(store.openError).toBe('network error');
    expect(store.openLoading).toBe(false);
    expect(store.openMessage).toBeNull();
  });

  it('stores at most 200 bodies: the 201st removes the least recently stored', async () => {
    serve(...mailbox());
    const { store, peek } = await startMail();
    for (let i = 1; i <= 200; i += 1) void peek!.putBody(`b${i}`, full(`b${i}`));
    await settle(5);
    await peek!.putBody('b1', full('b1'));
    await store.loadFull('b201');
    await settle();
    const index = await peek!.get<string[]>('body:index');
    expect(index).toHaveLength(200);
    expect(index![0]).toBe('b3');
    expect(index!.slice(-2)).toEqual(['b1', 'b201']);
    expect(await peek!.getBody('b2')).toBeUndefined();
    expect(await peek!.getBody('b1')).toBeDefined();
  });
});

describe('opening a message', () => {
  it.each([
    ['a single-message conversation', 'in1', [full('x')], undefined, 0],
    ['a conversation in the Trash', 'trash1', [full('x'), full('y')], '1', 2],
    ['a conversation in Junk', 'junk1', [full('x'), full('y')], '1', 2],
    ['a conversation in the inbox', 'in1', [full('x'), full('y')], undefined, 2],
  ])('%s', async (_name, folderId, conversation, includeTrash, shown) => {
    const service = serve(
      route('GET', '/mail/messages/x', ok(full('x', { folderId, threadId: 'tx' }))),
      route('GET', '/mail/threads/tx', ok({ items: conversation })),
      ...mailbox(),
    );
    const { store } = await startMail();
    await store.loadAccounts();
    await store.open('x');
    expect(service.last('GET', '/mail/threads/tx')?.query.includeTrash).toBe(includeTrash);
    expect(store.openThread).toHaveLength(shown);
  });

  it('in message mode no conversation is asked for', async () => {
    const service = serve(...mailbox());
    const { store } = await startMail({ threads: false });
    await store.open('x');
    expect(service.count('GET', /^\/mail\/threads\//)).toBe(0);
  });

  it('a message not in the list is marked read after it loaded', async () => {
    const message = later();
    const service = serve(route('GET', '/mail/messages/x', () => message.promise), ...mailbox());
    const { store } = await startMail();
    const opening = store.open('x');
    expect(store.openLoading).toBe(true);
    await settle();
    expect(service.count('POST', '/mail/messages/actions')).toBe(0);
    message.release(ok(full('x', { seen: false })));
    await opening;
    expect(service.last('POST', '/mail/messages/actions')?.body).toEqual({ ids: ['x'], action: 'read' });
    expect(store.openMessage?.seen).toBe(true);
  });

  it('an unread conversation row marks its whole conversation read before the load', async () => {
    const message = later();
    const listed = row('c1', { seen: true, threadId: 'tc', thread: thread(['c1', 'c2', 'c3'], 2) });
    const service = serve(route('GET', '/mail/messages/c1', () => message.promise), ...mailbox([listed]));
    const { store } = await startMail();
    await store.reload();
    const opening = store.open('c1');
    await settle();
    expect(service.last('POST', '/mail/messages/actions')?.body).toEqual({ ids: ['c1', 'c2', 'c3'], action: 'read' });
    expect(store.items[0]!.thread!.unread).toBe(0);
    message.release(ok(full('c1')));
    await opening;
  });

  it('a body still to be fetched is asked for before its read mark, and shown read when the answer still says unread', async () => {
    const message = later();
    const service = serve(route('GET', '/mail/messages/m1', () => message.promise), ...mailbox([row('m1', { seen: false })]));
    const { store } = await startMail({ threads: false });
    await store.reload();
    const opening = store.open('m1');
    await settle();
    const asked = service.requests.filter((r) => r.path.startsWith('/mail/messages/')).map((r) => `${r.method} ${r.path}`);
    expect(asked).toEqual(['GET /mail/messages/m1', 'POST /mail/messages/actions']);
    message.release(ok(full('m1', { seen: false })));
    await opening;
    expect(store.openMessage?.seen).toBe(true);
    expect(store.items[0]!.seen).toBe(true);
  });

  it('a refused automatic read shows an error notice', async () => {
    serve(route('POST', '/mail/messages/actions', refused('Could not mark')), ...mailbox([row('m1', { seen: false })]));
    const { store, ui } = await startMail();
    await store.reload();
    await store.open('m1');
    await settle();
    expect(ui.toasts.map((t) => [t.text, t.kind])).toEqual([['Could not mark', 'error']]);
    expect(store.items[0]!.seen).toBe(false);
  });

  it('a message held in memory shows at once', async () => {
    const service = serve(...mailbox());
    const { store } = await startMail({ threads: false });
    await store.loadFull('x');
    const opening = store.open('x');
    expect(store.openMessage?.id).toBe('x');
    expect(store.openLoading).toBe(false);
    await opening;
    expect(service.count('GET', '/mail/messages/x')).toBe(1);
  });

  it('with a reader on the page, a held message is marked read and its conversation asked for once it is shown', async () => {
    const listed = row('h1', { seen: false, threadId: 'th', thread: thread(['h1', 'h2'], 1) });
    const service = serve(...mailbox([listed]));
    const { store } = await startMail();
    await store.reload();
    await store.loadFull('h1');
    const { messageShown, readerMounted } = await import('@/mail/shown');
    const unmount = readerMounted();
    try {
      const opening = store.open('h1');
      expect(store.openMessage?.id).toBe('h1');
      await settle();
      expect(service.count('POST', '/mail/messages/actions')).toBe(0);
      expect(service.count('GET', /^\/mail\/threads\//)).toBe(0);
      messageShown('h1');
      await opening;
      expect(service.last('POST', '/mail/messages/actions')?.body).toEqual({ ids: ['h1', 'h2'], action: 'read' });
      expect(service.count('GET', /^\/mail\/threads\//)).toBe(1);
    } finally {
      unmount();
    }
  });

  it('with a reader on the page, a body still to be fetched is marked read once it is shown, not while it comes', async () => {
    const message = later();
    const service = serve(route('GET', '/mail/messages/f1', () => message.promise), ...mailbox([row('f1', { seen: false })]));
    const { store } = await startMail({ threads: false });
    await store.reload();
    const { messageShown, readerMounted } = await import('@/mail/shown');
    const unmount = readerMounted();
    try {
      const opening = store.open('f1');
      await settle();
      expect(service.count('POST', '/mail/messages/actions')).toBe(0);
      message.release(ok(full('f1', { seen: false })));
      await opening;
      await settle();
      // The answer and the service's events about the mark would land while the body is being shown.
      expect(service.count('POST', '/mail/messages/actions')).toBe(0);
      expect(store.items[0]!.seen).toBe(false);
      messageShown('f1');
      await settle();
      expect(service.last('POST', '/mail/messages/actions')?.body).toEqual({ ids: ['f1'], action: 'read' });
      expect(store.items[0]!.seen).toBe(true);
      expect(store.openMessage?.seen).toBe(true);
    } finally {
      unmount();
    }
  });

  it('the memory keeps the last 60 full messages: an older one is fetched again, a recent one is not', async () => {
    const service = serve(...mailbox());
    const { store } = await startMail({ threads: false });
    const opened = Array.from({ length: 61 }, (_, i) => `x${i}`);
    for (const id of opened) await store.open(id);
    const kept = opened.slice(1);
    expect(store.heldInMemory()).toEqual({
      bodies: 60,
      bodyChars: kept.reduce((sum, id) => sum + `<p>${id}</p>`.length + id.length, 0),
      pictures: 0,
      pictureBytes: 0,
    });
    await store.open('x60');
    expect(service.count('GET', '/mail/messages/x60')).toBe(1);
    await store.open('x0');
    expect(service.count('GET', '/mail/messages/x0')).toBe(2);
    expect(store.openMessage?.body.text).toBe('x0');
    expect(store.heldInMemory().bodies).toBe(60);
  });

  it("keeps a body's inline pictures with it, in memory and in the offline copy", async () => {
    const service = serve(
      route('GET', /^\/mail\/messages\/p\d+\/parts\/2$/, () => ok('png')),
      route('GET', /^\/mail\/messages\/p\d+$/, (r) => ok(withPicture(r.path.split('/').pop()!))),
      ...mailbox(),
    );
    const { store } = await startMail({ threads: false });
    const first = await store.loadFull('p1');
    expect(store.heldParts(first)).toMatchObject({ pending: new Set(), arrival: null });
    expect(store.heldParts(first).parts.get('logo@x.test')?.type).toBe('image/png');
    await store.open('p1');
    expect(service.count('GET', '/mail/messages/p1/parts/2')).toBe(1);
    expect(store.heldInMemory()).toMatchObject({ bodies: 1, pictures: 1 });

    // Sixty other bodies push it out of memory, and its picture with it; the offline copy keeps both.
    for (let i = 0; i < 60; i += 1) await store.loadFull(`x${i}`);
    await settle();
    expect(store.heldInMemory()).toMatchObject({ bodies: 60, pictures: 0 });
    const again = await store.loadFull('p1');
    expect(service.count('GET', '/mail/messages/p1')).toBe(2);
    expect(service.count('GET', '/mail/messages/p1/parts/2')).toBe(1);
    expect(await store.heldParts(again).parts.get('logo@x.test')?.text()).toBe('"png"');
  });

  it('a picture the offline copy cannot give is asked of the service, whichever way the message came', async () => {
    const service = serve(
      route('GET', /^\/mail\/messages\/p\d+\/parts\/2$/, () => ok('png')),
      route('GET', /^\/mail\/messages\/p\d+$/, (r) => ok(withPicture(r.path.split('/').pop()!))),
      ...mailbox(),
    );
    const { store } = await startMail({ threads: false, database: 'throws' });
    // Fetched: its pictures come with it.
    const fetched = await store.loadFull('p1');
    expect(store.heldParts(fetched).parts.get('logo@x.test')?.type).toBe('image/png');
    // Held without its pictures (as after they left the memory): asked for when shown.
    const { arrival } = store.heldParts(withPicture('p2'));
    expect((await arrival)?.get('logo@x.test')?.type).toBe('image/png');
    expect(service.count('GET', '/mail/messages/p2/parts/2')).toBe(1);
  });

  it('a fetched body is handed ahead while its pictures are on their way, and only for the latest open', async () => {
    const picture = later();
    const replaced = later();
    serve(
      route('GET', '/mail/messages/p1/parts/2', () => picture.promise),
      route('GET', /^\/mail\/messages\/p\d+\/parts\/2$/, () => ok('png')),
      route('GET', '/mail/messages/p2', () => replaced.promise),
      route('GET', /^\/mail\/messages\/p\d+$/, (r) => ok(withPicture(r.path.split('/').pop()!))),
      ...mailbox(),
    );
    const { store } = await startMail({ threads: false });
    const { onBodyAhead } = await import('@/mail/bodyAhead');
    const ahead: string[] = [];
    const stop = onBodyAhead((message) => ahead.push(`${message.id}, the store showing ${store.openMessage?.id ?? 'nothing'}`));
    try {
      const opening = store.open('p1');
      await settle();
      expect(ahead).toEqual(['p1, the store showing nothing']);
      picture.release(ok('png'));
      await opening;
      expect(store.openMessage?.id).toBe('p1');

      // A body without pictures is shown at once; one whose open was replaced is not handed on.
      await store.open('x');
      void store.open('p2');
      const next = store.open('x');
      replaced.release(ok(withPicture('p2')));
      await next;
      await settle();
      expect(ahead).toEqual(['p1, the store showing nothing']);
    } finally {
      stop();
    }
  });

  it('open(null) empties the reader', async () => {
    serve(...mailbox());
    const { store } = await startMail();
    await store.open('x');
    await store.open(null);
    expect(store.selectedId).toBeNull();
    expect(store.openMessage).toBeNull();
  });
});

describe('without a usable database', () => {
  it.each(['missing', 'throws'] as const)('IndexedDB %s: loads work and nothing breaks', async (database) => {
    serve(...mailbox(rows(2)));
    const { store } = await startMail({ database });
    await store.loadAccounts();
    await store.reload();
    await store.open('m1');
    expect(store.loaded).toBe(true);
    expect(ids(store.items)).toEqual(['m1', 'm2']);
    expect(store.openMessage?.id).toBe('m1');
    store.reset();
  });

  it('a database that never opens holds the first load up for a few seconds only', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    serve(...mailbox(rows(2)));
    const { store } = await startMail({ database: 'hangs' });
    const loading = store.reload();
    await settle();
    expect(store.loading).toBe(true);
    vi.advanceTimersByTime(3000);
    await loading;
    expect(ids(store.items)).toEqual(['m1', 'm2']);
    expect(store.loading).toBe(false);
    await store.reload();
    expect(store.loading).toBe(false);
  });

  it('a database without the store is worked around', async () => {
    const { IDBFactory } = await import('fake-indexeddb');
    const factory = new IDBFactory();
    await new Promise<void>((resolve) => {
      const request = factory.open('quorvelle', 1);
      request.onupgradeneeded = () => request.result.createObjectStore('other');
      request.onsuccess = () => {
        request.result.close();
        resolve();
      };
    });
    serve(...mailbox(rows(2)));
    const { store } = await startMail({ database: factory });
    await store.loadAccounts();
    await store.reload();
    await store.open('m1');
    expect(ids(store.items)).toEqual(['m1', 'm2']);
    expect(store.openMessage?.id).toBe('m1');
  });
});

describe('derived values', () => {
  const cases: [string, { kind: 'unified'; role: 'inbox' | 'flagged' } | { kind: 'folder'; folderId: string }, string, number][] = [
    ['all inboxes', { kind: 'unified', role: 'inbox' }, 'inbox', 7],
    ['all flagged', { kind: 'unified', role: 'flagged' }, 'flagged', 0],
    ['a folder', { kind: 'folder', folderId: 'in2' }, 'Inbox', 2],
    ['an unknown folder', { kind: 'folder', folderId: 'nope' }, '', 0],
  ];
  it.each(cases)('%s: title and unread', async (_name, selection, title, unread) => {
    serve(...mailbox());
    const { store } = await startMail();
    await store.loadAccounts();
    store.selection = selection;
    expect(store.currentTitle).toBe(title);
    expect(store.currentUnread).toBe(unread);
    expect(store.inboxUnread).toBe(7);
  });

  it('follow folder counts changed in place and the accounts syncing', async () => {
    serve(...mailbox(rows(3)));
    const { store } = await startMail();
    await store.loadAccounts();
    await store.reload();
    store.folderById.get('in1')!.unreadCount = 1;
    expect(store.inboxUnread).toBe(3);
    expect(store.folders[0]).toBe(store.folderById.get('in1'));
    expect(store.foldersByAccount.get('a2')!.map((f) => f.id)).toEqual(['in2']);
    expect(store.folderRole('trash1')).toBe('trash');
    expect(store.folderRole('nope')).toBe('');
    expect(store.anySyncing).toBe(false);
    store.applyEvent({ type: 'account.updated', data: { ...ACCOUNTS[0]!, syncStatus: 'syncing' } });
    expect(store.anySyncing).toBe(true);
    store.selectedId = 'm2';
    expect(store.selectedIndex).toBe(1);
    store.selectedId = 'zz';
    expect(store.selectedIndex).toBe(-1);
  });

  it('findMessage looks in the list, the conversation, the open message and the memory', async () => {
    serve(...mailbox([row('m1', { subject: 'from the list' })]));
    const { store } = await startMail({ threads: false });
    await store.reload();
    await store.loadFull('mem');
    await store.open('m1');
    expect(store.findMessage('m1')?.subject).toBe('from the list');
    expect(store.findMessage('mem')?.id).toBe('mem');
    expect(store.findMessage('none')).toBeUndefined();
  });
});

export type { MessageSummary };

describe("rows are stored only under their own view's key", () => {
  type Store = Awaited<ReturnType<typeof startMail>>['store'];
  /** The archive's list answers so; every other request goes on to the other routes. */
  const archiveList =
    (answer: () => Promise<Reply> | Reply): MailRoute =>
    (r) =>
      r.method === 'GET' && r.path === '/mail/messages' && r.query.folder === 'arch1' ? answer() : undefined;
  it.each<[string, (store: Store) => unknown]>([
    ['a read change made here', (store) => store.act(['m1'], 'read')],
    ['a live folder.read', (store) => store.applyEvent({ type: 'folder.read', data: { ids: ['m1', 'm2'], folderId: 'in1' } })],
    ['a live message.flags', (store) => store.applyEvent({ type: 'message.flags', data: { id: 'm1', seen: true, folderId: 'in1' } })],
  ])('%s right after a folder switch leaves the next offline visit of that folder empty', async (_name, change) => {
    const inbox = rows(2, { seen: false });
    const service = serve(...mailbox(inbox));
    const { store, peek } = await startMail();
    await store.loadAccounts();
    await store.reload();

    // The archive's page is on its way; the inbox rows are not shown under its address meanwhile.
    const archive = later();
    service.use(archiveList(() => archive.promise));
    store.select({ kind: 'folder', folderId: 'arch1' });
    await settle();
    expect(store.items).toEqual([]);
    await change(store);
    await settle();
    archive.release(refused('Unavailable', 503));
    await settle();
    // Writes still due are made before the offline copy is looked at.
    window.dispatchEvent(new Event('pagehide'));
    await settle();
    expect(await peek!.get('list:folder:arch1:t')).toBeUndefined();

    // Later, without a connection, the archive shows nothing rather than the inbox's mail.
    service.use(route('GET', '/mail/messages', 'offline'));
    store.select({ kind: 'unified', role: 'inbox' });
    await settle();
    store.select({ kind: 'folder', folderId: 'arch1' });
    await settle();
    expect(store.items).toEqual([]);
    expect(store.listError).toBe('network error');
  });

  it('a read change once the new view shows its own rows is stored under its key', async () => {
    const service = serve(...mailbox(rows(2)));
    const { store, peek } = await startMail();
    await store.loadAccounts();
    await store.reload();
    service.use(archiveList(() => ok({ items: [row('a1', { seen: false })] })));
    store.select({ kind: 'folder', folderId: 'arch1' });
    await settle();
    await store.act(['a1'], 'read');
    window.dispatchEvent(new Event('pagehide'));
    await settle();
    expect(await peek!.get('list:folder:arch1:t')).toEqual([row('a1', { seen: true })]);
  });
});

describe('a deletion while the full message is on its way', () => {
  type Store = Awaited<ReturnType<typeof startMail>>['store'];
  it.each<[string, (store: Store) => unknown]>([
    ['a live messages.deleted', (store) => store.applyEvent({ type: 'messages.deleted', data: { ids: ['m1'] } })],
    ['a successful delete', (store) => store.act(['m1'], 'delete')],
    ['a successful move', (store) => store.act(['m1'], 'move', 'arch1')],
  ])('%s: the answer is not kept, and the next open asks the service again', async (_name, removal) => {
    const service = serve(...mailbox(rows(2)));
    const { store, peek } = await startMail();
    await store.loadAccounts();
    await store.reload();
    const body = later();
    service.use(route('GET', '/mail/messages/m1', () => body.promise));
    const loading = store.loadFull('m1');
    await settle();
    await removal(store);
    body.release(ok(full('m1')));
    await loading;
    await settle();
    expect(await peek!.getBody('m1')).toBeUndefined();

    service.use(route('GET', '/mail/messages/m1', ok(full('m1', { subject: 'Asked again' }))));
    await store.open('m1');
    expect(service.count('GET', '/mail/messages/m1')).toBe(2);
    expect(store.openMessage?.subject).toBe('Asked again');
  });

  it('a fetch that started after the deletion keeps its message as usual', async () => {
    const service = serve(...mailbox(rows(2)));
    const { store } = await startMail();
    await store.reload();
    store.applyEvent({ type: 'messages.deleted', data: { ids: ['m1'] } });
    await store.loadFull('m1');
    await store.loadFull('m1');
    expect(service.count('GET', '/mail/messages/m1')).toBe(1);
  });
});

describe('a start with a stored session', () => {
  it('asks for the mailboxes and the first page at once, and the first loads take those answers', async () => {
    const service = serve(...mailbox(rows(3)));
    const { store } = await startMail();
    const { useAuthStore } = await import('@/stores/auth');
    const auth = useAuthStore();
    expect(service.count('GET', '/mail/messages')).toBe(0);
    // The stored session is in: the user's settings are known, so the list's query is.
    auth.ready = true;
    await settle();
    expect(service.count('GET', '/mail/accounts')).toBe(1);
    expect(service.count('GET', '/mail/folders')).toBe(1);
    expect(service.count('GET', '/mail/messages')).toBe(1);
    await store.loadAccounts();
    await store.reload();
    expect(ids(store.items)).toEqual(['m1', 'm2', 'm3']);
    expect(service.count('GET', '/mail/accounts')).toBe(1);
    expect(service.count('GET', '/mail/messages')).toBe(1);
    // A later reload asks anew.
    await store.reload();
    expect(service.count('GET', '/mail/messages')).toBe(2);
  });

  it('asks anew when the first view is not the one asked for ahead', async () => {
    const service = serve(...mailbox(rows(3)));
    const { store } = await startMail();
    const { useAuthStore } = await import('@/stores/auth');
    useAuthStore().ready = true;
    await settle();
    store.select({ kind: 'folder', folderId: 'f-sent' });
    await settle();
    const asked = service.requests.filter((r) => r.method === 'GET' && r.path === '/mail/messages');
    expect(asked).toHaveLength(2);
    expect(asked.at(-1)!.query.folder).toBe('f-sent');
  });
});

describe('a failure is never shown as an empty view', () => {
  it.each([
    ['the service out of reach', 'offline' as const, true, 'network error'],
    ['a 503', refused('Unavailable', 503), true, 'Unavailable'],
    ['a 429', refused('Slow down', 429, 'rate_limited'), true, 'Slow down'],
    ['a refusal', refused('Not allowed', 403, 'forbidden'), false, 'Not allowed'],
    ['an answer that cannot be read', ok({ rows: [] }), true, 'The server sent an answer that could not be read'],
  ])('a folder never opened, with %s, fails with its error (offline: %s), not as "No messages"', async (_name, answer, offline, text) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const service = serve(...mailbox(rows(2)));
    const { store } = await startMail();
    await store.loadAccounts();
    await store.reload();
    service.use(route('GET', '/mail/messages', answer));
    store.select({ kind: 'folder', folderId: 'arch1' });
    await settle();
    expect(store.loading).toBe(false);
    expect(store.items).toEqual([]);
    expect(store.listError).toBe(text);
    expect(store.offline).toBe(offline);
  });

  it('a retry that is answered clears the failure and the mark', async () => {
    const service = serve(...mailbox(rows(2)));
    const { store } = await startMail();
    await store.loadAccounts();
    service.use(route('GET', '/mail/messages', 'offline'));
    await store.reload();
    expect(store.listError).toBe('network error');
    expect(store.offline).toBe(true);
    service.use(route('GET', '/mail/messages', ok({ items: rows(1) })));
    await store.reload();
    expect(store.listError).toBeNull();
    expect(ids(store.items)).toEqual(['m1']);
    expect(store.offline).toBe(false);
  });
});

describe("one view's rows never stand for another's", () => {
  it('switching views while the answer is held shows the new view empty and loading, then waiting past a few seconds', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const service = serve(...mailbox(rows(3)));
    const { store } = await startMail();
    await store.loadAccounts();
    await store.reload();
    expect(ids(store.items)).toEqual(['m1', 'm2', 'm3']);
    const held = later();
    service.use(route('GET', '/mail/messages', () => held.promise));
    store.select({ kind: 'folder', folderId: 'arch1' });
    await settle();
    expect(store.items).toEqual([]);
    expect(store.loading).toBe(true);
    expect(store.waiting).toBe(false);
    const { WAITING_MS } = await import('@/stores/mail/views');
    vi.advanceTimersByTime(WAITING_MS);
    expect(store.waiting).toBe(true);
    held.release(ok({ items: [row('a1')] }));
    await settle();
    expect(ids(store.items)).toEqual(['a1']);
    expect(store.waiting).toBe(false);
    expect(store.loading).toBe(false);
  });

  it("switching to a view with stored rows shows its own while the answer is held, never the previous view's", async () => {
    const service = serve(...mailbox(rows(3)));
    const { store } = await startMail({ stored: { 'list:folder:arch1:t': [row('s1'), row('s2')] } });
    await store.loadAccounts();
    await store.reload();
    const held = later();
    service.use(route('GET', '/mail/messages', () => held.promise));
    store.select({ kind: 'folder', folderId: 'arch1' });
    await settle();
    expect(ids(store.items)).toEqual(['s1', 's2']);
    held.fail(new TypeError('Failed to fetch'));
    await settle();
    expect(ids(store.items)).toEqual(['s1', 's2']);
    expect(store.offline).toBe(true);
  });
});

describe('the offline mark is the truth', () => {
  it("the browser's own word marks and clears only its own part: a failed list keeps the mark past 'online', an answer clears it", async () => {
    const service = serve(...mailbox(rows(2)));
    const { store } = await startMail();
    await store.loadAccounts();
    await store.reload();
    window.dispatchEvent(new Event('offline'));
    expect(store.offline).toBe(true);
    // An answer came: the network carries it, whatever the browser said.
    await store.reload();
    expect(store.offline).toBe(false);

    service.use(route('GET', '/mail/messages', 'offline'));
    await store.reload();
    expect(store.offline).toBe(true);
    window.dispatchEvent(new Event('online'));
    expect(store.offline).toBe(true);
    service.use(route('GET', '/mail/messages', ok({ items: rows(2) })));
    await store.reload();
    expect(store.offline).toBe(false);
  });

  it('a mailbox answer after a failed list answer leaves the mark on, until the list is answered', async () => {
    const list = later();
    const mailboxes = later();
    serve(
      route('GET', '/mail/accounts', () => mailboxes.promise.then(() => ok(ACCOUNTS))),
      route('GET', '/mail/folders', () => ok(FOLDERS)),
      route('GET', '/mail/messages', () => list.promise),
    );
    const { store } = await startMail({ stored: { accounts: ACCOUNTS, folders: FOLDERS, 'list:unified:inbox:t': rows(2) } });
    const accounts = store.loadAccounts();
    const reload = store.reload();
    list.release(refused('Unavailable', 503));
    await reload;
    expect(store.offline).toBe(true);
    mailboxes.release(ok());
    await accounts;
    await settle();
    expect(ids(store.items)).toEqual(['m1', 'm2']);
    expect(store.offline).toBe(true);
  });
});
