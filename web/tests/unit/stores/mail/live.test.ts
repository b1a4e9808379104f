import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MessageSummary } from '@/api';
import type { MailLiveEvent } from '@/stores/mail';
import { account, ACCOUNTS, at, folder, FOLDERS, full, ids, later, mailbox, ok, route, row, serve, settle, startMail, thread } from './harness';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function showing(list: MessageSummary[], options: { threads?: boolean; folderView?: boolean } = {}) {
  const service = serve(...mailbox(list));
  const page = await startMail({ threads: options.threads ?? true });
  await page.store.loadAccounts();
  if (options.folderView) page.store.selection = { kind: 'folder', folderId: 'in1' };
  await page.store.reload();
  return { ...page, service };
}

const ann = { name: 'Ann', email: 'ann@example.com' };
const bob = { name: 'Bob', email: 'Bob@Example.com' };

describe('message.new', () => {
  it('for a listed conversation puts the row on top with count + 1 and the new sender first', async () => {
    const { store } = await showing([
      row('m0', { date: at(0) }),
      row('c1', { date: at(5), threadId: 'tc', seen: true, thread: thread(['c1', 'c0'], 0, [ann, { name: 'B', email: 'bob@example.com' }]) }),
    ]);
    store.applyEvent({ type: 'message.new', data: { message: row('c2', { date: at(9), threadId: 'tc', seen: false, from: bob }), notify: true } });
    expect(ids(store.items)).toEqual(['c2', 'm0']);
    expect(store.items[0]!.thread).toEqual({ count: 3, unread: 1, ids: ['c2', 'c1', 'c0'], participants: [bob, ann] });
  });

  it('joins a listed row without a conversation, and the open conversation', async () => {
    const { store, service } = await showing([row('c1', { threadId: 'tc', seen: false, from: ann })]);
    service.use(
      route('GET', '/mail/messages/c1', ok(full('c1', { threadId: 'tc' }))),
      route('GET', '/mail/threads/tc', ok({ items: [full('c1', { threadId: 'tc' }), full('c0', { threadId: 'tc' })] })),
    );
    store.items = [row('c1', { threadId: 'tc', seen: true, from: ann })];
    await store.open('c1');
    store.applyEvent({ type: 'message.new', data: { message: row('c2', { threadId: 'tc', seen: false, from: bob }), notify: false } });
    expect(store.items[0]!.thread).toEqual({ count: 2, unread: 1, ids: ['c2', 'c1'], participants: [bob, ann] });
    expect(ids(store.openThread)).toEqual(['c1', 'c0', 'c2']);
    expect(store.openThread[2]!.body).toEqual({ html: '', text: '' });
  });

  it.each([
    ['conversation mode: a thread of its own, by date', true, { count: 1, unread: 1, ids: ['n'], participants: [ann] }],
    ['message mode: as it came, by date', false, undefined],
  ])('%s', async (_name, threads, expected) => {
    const { store } = await showing([row('a', { date: at(1) }), row('b', { date: at(3) }), row('c', { date: at(3) })], { threads });
    store.applyEvent({ type: 'message.new', data: { message: row('n', { date: at(3), seen: false, from: ann }), notify: true } });
    expect(ids(store.items)).toEqual(['a', 'b', 'c', 'n']);
    expect(store.items[3]!.thread).toEqual(expected);
  });

  it.each<[string, { search?: string; unreadOnly?: boolean; selection?: 'flagged' | 'folder' }, Partial<MessageSummary>, boolean]>([
    ['while a search is shown', { search: 'x' }, { seen: false }, false],
    ['for a seen message in the unread-only view', { unreadOnly: true }, { seen: true }, false],
    ['for an unseen message in the unread-only view', { unreadOnly: true }, { seen: false }, true],
    ['for another folder in a folder view', { selection: 'folder' }, { folderId: 'arch1' }, false],
    ['for the inbox of another mailbox in all inboxes', {}, { folderId: 'in2' }, true],
    ['for an archive folder in all inboxes', {}, { folderId: 'arch1' }, false],
    ['for a flagged message in Trash in all flagged', { selection: 'flagged' }, { flagged: true, folderId: 'trash1' }, false],
    ['for a flagged message in all flagged', { selection: 'flagged' }, { flagged: true, folderId: 'arch1' }, true],
    ['twice for the same message', {}, { id: 'a' }, false],
  ])('%s: listed %s', async (_name, view, message, listed) => {
    const { store } = await showing([row('a', { date: at(5) })]);
    store.search = view.search ?? '';
    store.unreadOnly = view.unreadOnly ?? false;
    if (view.selection === 'flagged') store.selection = { kind: 'unified', role: 'flagged' };
    if (view.selection === 'folder') store.selection = { kind: 'folder', folderId: 'in1' };
    const before = store.items;
    store.applyEvent({ type: 'message.new', data: { message: row('n', message), notify: false } });
    expect(store.items.length).toBe(listed ? 2 : 1);
    if (!listed) expect(store.items).toBe(before);
  });

  it('changes no unread count', async () => {
    const { store } = await showing([]);
    store.applyEvent({ type: 'message.new', data: { message: row('n', { seen: false }), notify: true } });
    expect(store.inboxUnread).toBe(7);
  });
});

describe('read state events', () => {
  it('folder.read for ids not loaded lowers the count by one per id, never below 0', async () => {
    const { store } = await showing([row('m1', { seen: false, folderId: 'in2' })]);
    store.applyEvent({ type: 'folder.read', data: { ids: ['x1', 'x2', 'x3'], folderId: 'in2' } });
    expect(store.folderById.get('in2')!.unreadCount).toBe(0);
    store.applyEvent({ type: 'folder.read', data: { ids: ['m1'], folderId: 'in2' } });
    expect(store.items[0]!.seen).toBe(true);
    expect(store.folderById.get('in2')!.unreadCount).toBe(0);
  });

  it('message.flags carries seen, flagged and answered to every copy', async () => {
    const { store, service } = await showing([row('m1', { seen: false }), row('m2', { date: at(1) })], { threads: false });
    service.use(route('GET', '/mail/messages/m2', ok(full('m2'))));
    await store.open('m2');
    const open = store.openMessage;
    store.applyEvent({ type: 'message.flags', data: { id: 'm1', seen: true, flagged: true, folderId: 'in1' } });
    expect(store.items[0]).toMatchObject({ seen: true, flagged: true, answered: false });
    expect(store.folderById.get('in1')!.unreadCount).toBe(4);
    expect(store.openMessage).toBe(open);
    store.applyEvent({ type: 'message.flags', data: { id: 'm2', answered: true } });
    expect(store.openMessage!.answered).toBe(true);
    expect(store.items[1]!.answered).toBe(true);
  });

  it('message.flags for an unknown message uses the fallback folder', async () => {
    const { store } = await showing([]);
    store.applyEvent({ type: 'message.flags', data: { id: 'zz', seen: false, folderId: 'in2' } });
    expect(store.folderById.get('in2')!.unreadCount).toBe(3);
  });
});

describe('messages.deleted', () => {
  it('for the open message empties the reader, even while its load is in flight', async () => {
    const { store, service } = await showing([row('m1'), row('m2', { date: at(1) })], { threads: false });
    await store.open('m1');
    store.applyEvent({ type: 'messages.deleted', data: { ids: ['m1'] } });
    expect(store.selectedId).toBeNull();
    expect(store.openMessage).toBeNull();
    expect(ids(store.items)).toEqual(['m2']);

    const slow = later();
    service.use(route('GET', '/mail/messages/m2', () => slow.promise));
    const opening = store.open('m2');
    store.applyEvent({ type: 'messages.deleted', data: { ids: ['m2'] } });
    slow.release(ok(full('m2')));
    await opening;
    expect(store.openMessage).toBeNull();
    expect(store.openLoading).toBe(false);
  });

  it('thins conversations and reloads once for a row that went', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { store, service } = await showing([
      row('c1', { threadId: 't1', thread: thread(['c1', 'c0'], 0) }),
      row('d1', { threadId: 't2', thread: thread(['d1', 'd0', 'dd'], 0), date: at(1) }),
    ]);
    const before = service.count('GET', '/mail/messages');
    store.applyEvent({ type: 'messages.deleted', data: { ids: ['c1', 'd0'] } });
    expect(ids(store.items)).toEqual(['d1']);
    expect(store.items[0]!.thread).toMatchObject({ ids: ['d1', 'dd'], count: 2 });
    vi.advanceTimersByTime(800);
    await settle();
    expect(service.count('GET', '/mail/messages')).toBe(before + 1);
  });

  it('the deleted messages leave memory, so opening again fetches', async () => {
    const { store, service } = await showing([], { threads: false });
    await store.loadFull('x');
    store.applyEvent({ type: 'messages.deleted', data: { ids: ['x'] } });
    await store.loadFull('x');
    expect(service.count('GET', '/mail/messages/x')).toBe(2);
  });
});

describe('accounts and folders', () => {
  it('account.updated merges a known account and appends a new one', async () => {
    const { store } = await showing([]);
    store.applyEvent({ type: 'account.updated', data: { ...ACCOUNTS[0]!, displayName: 'Work' } });
    expect(store.accounts).toHaveLength(1);
    expect(store.accountById.get('a1')!.displayName).toBe('Work');
    store.applyEvent({ type: 'account.updated', data: account('a9') });
    expect(ids(store.accounts)).toEqual(['a1', 'a9']);
  });

  it.each([
    ['an empty, idle list reloads', [], true],
    ['a shown list only replaces the folders', [row('m1')], false],
  ])('folders.updated: %s', async (_name, list, reloads) => {
    const { store, service } = await showing(list);
    const before = service.count('GET', '/mail/messages');
    store.applyEvent({ type: 'folders.updated', data: { accountId: 'a1', folders: [folder('new1', { role: 'inbox', unreadCount: 1 })] } });
    expect(store.folders.map((f) => f.id)).toEqual(['in2', 'new1']);
    expect(store.inboxUnread).toBe(3);
    await settle();
    expect(service.count('GET', '/mail/messages')).toBe(before + (reloads ? 1 : 0));
  });

  it.each([
    ['a folder of the view', 'in1', 1],
    ['a folder outside the view', 'arch1', 0],
  ])('folder.updated for %s while empty and idle reloads: %i', async (_name, id, reloads) => {
    const { store, service } = await showing([], { folderView: true });
    const before = service.count('GET', '/mail/messages');
    const changed = { ...FOLDERS.find((f) => f.id === id)!, unreadCount: 11 };
    store.applyEvent({ type: 'folder.updated', data: changed });
    expect(store.folderById.get(id)!.unreadCount).toBe(11);
    await settle();
    expect(service.count('GET', '/mail/messages')).toBe(before + reloads);
    store.applyEvent({ type: 'folder.updated', data: folder('brand-new') });
    expect(store.folders.at(-1)!.id).toBe('brand-new');
  });

  it('message.updated merges into the listed row', async () => {
    const { store } = await showing([row('m1')]);
    store.applyEvent({ type: 'message.updated', data: { message: { id: 'm1', subject: 'Renamed' } } });
    expect(store.items[0]).toMatchObject({ id: 'm1', subject: 'Renamed', seen: true });
  });
});

describe('resync and others', () => {
  it('resync loads accounts, then the list', async () => {
    const { store, service } = await showing([]);
    const accounts = service.count('GET', '/mail/accounts');
    const lists = service.count('GET', '/mail/messages');
    store.applyEvent({ type: 'resync' });
    await settle();
    expect(service.count('GET', '/mail/accounts')).toBe(accounts + 1);
    expect(service.count('GET', '/mail/messages')).toBe(lists + 1);
  });

  it('resync with nothing loaded and the service unreachable does not reload', async () => {
    const service = serve(route('GET', /.*/, 'offline'));
    const { store } = await startMail();
    store.applyEvent({ type: 'resync' });
    await settle();
    expect(service.count('GET', '/mail/messages')).toBe(0);
  });

  it('an unknown event changes nothing', async () => {
    const { store } = await showing([row('m1')]);
    const before = store.items;
    store.applyEvent({ type: 'calendar.updated', data: {} } as unknown as MailLiveEvent);
    expect(store.items).toBe(before);
  });
});
