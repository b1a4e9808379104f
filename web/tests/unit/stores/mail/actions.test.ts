import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MessageAction } from '@/api';
import { at, full, ids, later, mailbox, ok, refused, route, row, rows, serve, settle, startMail, thread } from './harness';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** A signed-in page showing the folder `in1` with the given rows. */
async function showing(list = rows(5), options: { threads?: boolean; search?: string; flagged?: boolean } = {}) {
  const service = serve(...mailbox(list));
  const page = await startMail({ threads: options.threads ?? true });
  await page.store.loadAccounts();
  page.store.selection = options.flagged ? { kind: 'unified', role: 'flagged' } : { kind: 'folder', folderId: 'in1' };
  page.store.search = options.search ?? '';
  await page.store.reload();
  await settle();
  return { ...page, service, inbox: () => page.store.folderById.get('in1')!.unreadCount };
}

describe('read and unread', () => {
  it.each([
    ['started before the click', 'before'],
    ['started after the click, while the request is in flight', 'after'],
  ])('a list reload %s cannot bring the old state back', async (_name, when) => {
    const { store, service } = await showing([row('m1', { seen: false })]);
    const page = later();
    const action = later();
    service.use(route('GET', '/mail/messages', () => page.promise), route('POST', '/mail/messages/actions', () => action.promise));
    let reloading: Promise<void>;
    let acting: Promise<void>;
    if (when === 'before') {
      reloading = store.reload();
      await settle();
      acting = store.act(['m1'], 'read');
      action.release(ok());
      await acting;
    } else {
      acting = store.act(['m1'], 'read');
      reloading = store.reload();
      await settle();
    }
    page.release(ok({ items: [row('m1', { seen: false })] }));
    await reloading;
    expect(store.items[0]!.seen).toBe(true);
    action.release(ok());
    await acting;
  });

  it('read and at once unread, the first refused: stays unread and no count moves back', async () => {
    const { store, service, inbox } = await showing([row('m1', { seen: false })]);
    const first = later();
    let call = 0;
    service.use(route('POST', '/mail/messages/actions', () => (++call === 1 ? first.promise : ok())));
    const reading = store.act(['m1'], 'read');
    expect(inbox()).toBe(4);
    await store.act(['m1'], 'unread');
    expect(inbox()).toBe(5);
    first.release(refused('nope'));
    await expect(reading).rejects.toThrow('nope');
    expect(store.items[0]!.seen).toBe(false);
    expect(inbox()).toBe(5);
  });

  it('a refused read puts the message and the count back', async () => {
    const { store, service, inbox } = await showing([row('m1', { seen: false })]);
    service.use(route('POST', '/mail/messages/actions', refused('Refused by the service')));
    const before = store.items;
    await expect(store.act(['m1'], 'read')).rejects.toThrow('Refused by the service');
    expect(store.items[0]!.seen).toBe(false);
    expect(store.items).not.toBe(before);
    expect(inbox()).toBe(5);
  });

  it('a refused read after a live event changed the message keeps the event', async () => {
    const { store, service, inbox } = await showing([row('m1', { seen: false })]);
    const action = later();
    service.use(route('POST', '/mail/messages/actions', () => action.promise));
    const reading = store.act(['m1'], 'read');
    store.applyEvent({ type: 'message.flags', data: { id: 'm1', seen: true, folderId: 'in1' } });
    action.release(refused('no'));
    await expect(reading).rejects.toThrow('no');
    expect(store.items[0]!.seen).toBe(true);
    expect(inbox()).toBe(4);
  });

  const conversation = () => [row('c1', { seen: false, threadId: 'tc', thread: thread(['c1', 'c2', 'c3'], 3) })];

  it('an unread conversation read in a folder view moves the count by its whole unread, and back on refusal', async () => {
    const { store, service, inbox } = await showing(conversation());
    const action = later();
    service.use(route('POST', '/mail/messages/actions', () => action.promise));
    const reading = store.act(['c1', 'c2', 'c3'], 'read');
    expect(inbox()).toBe(2);
    expect(store.items[0]!.thread!.unread).toBe(0);
    action.release(refused('no'));
    await expect(reading).rejects.toThrow();
    expect(inbox()).toBe(5);
    expect(store.items[0]!.thread!.unread).toBe(3);
    expect(store.items[0]!.seen).toBe(false);
  });

  it.each([
    ['in a search', { search: 'x' }],
    ['in the Flagged view', { flagged: true }],
  ])('%s only the messages the store has loaded move the counts', async (_name, options) => {
    const { store, inbox, service } = await showing(conversation(), options);
    service.use(route('GET', '/mail/messages', ok({ items: conversation() })));
    await store.act(['c1', 'c2', 'c3'], 'read');
    expect(inbox()).toBe(4);
  });

  it('the read-state merge keeps a conversation row unread count seen locally', async () => {
    const { store, service } = await showing(conversation());
    const page = later();
    const action = later();
    service.use(route('GET', '/mail/messages', () => page.promise), route('POST', '/mail/messages/actions', () => action.promise));
    const acting = store.act(['c2'], 'read');
    expect(store.items[0]!.thread!.unread).toBe(2);
    const reloading = store.reload();
    await settle();
    page.release(ok({ items: conversation() }));
    await reloading;
    expect(store.items[0]!.thread!.unread).toBe(2);
    action.release(ok());
    await acting;
  });
});

describe('removing actions and the reader', () => {
  it.each([
    ['third of five: the fourth opens', rows(5), 'm3', ['m3'], 'm4'],
    ['the last: the one before opens', rows(5), 'm5', ['m5'], 'm4'],
    ['the only row: the reader empties', rows(1), 'm1', ['m1'], null],
    ['two in the middle: the next kept row opens', rows(5), 'm2', ['m2', 'm3'], 'm4'],
  ])('archive of the open message, %s', async (_name, list, openId, removed, next) => {
    const { store, service } = await showing(list, { threads: false });
    await store.open(openId);
    const action = later();
    service.use(route('POST', '/mail/messages/actions', () => action.promise));
    const archiving = store.act(removed, 'archive');
    expect(ids(store.items)).not.toContain(openId);
    expect(store.selectedId).toBe(openId);
    action.release(ok());
    await archiving;
    await settle();
    expect(store.selectedId).toBe(next);
    expect(store.openMessage?.id ?? null).toBe(next);
  });

  it('an archive of another row leaves the reader alone', async () => {
    const { store } = await showing(rows(3), { threads: false });
    await store.open('m1');
    await store.act(['m2'], 'archive');
    expect(store.selectedId).toBe('m1');
    expect(ids(store.items)).toEqual(['m1', 'm3']);
  });

  it('move sends the target folder; other actions do not', async () => {
    const { store, service } = await showing(rows(3), { threads: false });
    await store.act(['m1'], 'move', 'arch1');
    await store.act(['m2'], 'trash', 'arch1');
    const sent = service.requests.filter((r) => r.path === '/mail/messages/actions').map((r) => r.body);
    expect(sent).toEqual([
      { ids: ['m1'], action: 'move', folderId: 'arch1' },
      { ids: ['m2'], action: 'trash' },
    ]);
  });

  it('trashing two of three messages of a conversation keeps the row with one and reloads 800 ms later', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { store, service } = await showing([
      row('c1', { threadId: 'tc', thread: thread(['c1', 'c2', 'c3'], 1) }),
      row('m9', { date: at(3) }),
    ]);
    const before = service.count('GET', '/mail/messages');
    await store.act(['c1', 'c2'], 'trash');
    expect(store.items[0]!.thread).toMatchObject({ ids: ['c3'], count: 1, unread: 1 });
    vi.advanceTimersByTime(799);
    expect(service.count('GET', '/mail/messages')).toBe(before);
    vi.advanceTimersByTime(1);
    await settle();
    expect(service.count('GET', '/mail/messages')).toBe(before + 1);
  });

  it('a refused archive of two rows after a live event added a row: all three in date order, counts back', async () => {
    const { store, service, inbox } = await showing([row('m1', { date: at(1), seen: false }), row('m2', { date: at(3), seen: false })], {
      threads: false,
    });
    const action = later();
    service.use(route('POST', '/mail/messages/actions', () => action.promise));
    const archiving = store.act(['m1', 'm2'], 'archive');
    expect(store.items).toEqual([]);
    expect(inbox()).toBe(3);
    store.applyEvent({ type: 'message.new', data: { message: row('n1', { date: at(2) }), notify: false } });
    action.release(refused('Archive failed'));
    await expect(archiving).rejects.toThrow('Archive failed');
    expect(ids(store.items)).toEqual(['m1', 'n1', 'm2']);
    expect(inbox()).toBe(5);
  });

  it('a refused removal keeps the count of a folder replaced meanwhile', async () => {
    const { store, service } = await showing([row('m1', { seen: false }), row('m2', { date: at(1) })], { threads: false });
    const action = later();
    service.use(route('POST', '/mail/messages/actions', () => action.promise));
    const archiving = store.act(['m1'], 'archive');
    const replaced = { ...store.folderById.get('in1')!, unreadCount: 9 };
    store.applyEvent({ type: 'folder.updated', data: replaced });
    action.release(refused());
    await expect(archiving).rejects.toThrow();
    expect(store.folderById.get('in1')!.unreadCount).toBe(9);
    expect(ids(store.items)).toEqual(['m1', 'm2']);
  });

  it('a refused removal after a newer list load leaves the new list alone', async () => {
    const { store, service } = await showing(rows(2), { threads: false });
    const action = later();
    service.use(route('POST', '/mail/messages/actions', () => action.promise));
    const archiving = store.act(['m1'], 'archive');
    service.use(route('GET', '/mail/messages', ok({ items: [row('m2')] })));
    await store.reload();
    action.release(refused());
    await expect(archiving).rejects.toThrow();
    expect(ids(store.items)).toEqual(['m2']);
  });

  it('a removed unread conversation takes its whole unread off the folder', async () => {
    const { store, inbox } = await showing([row('c1', { seen: false, threadId: 'tc', thread: thread(['c1', 'c2', 'c3'], 3) })]);
    await store.act(['c1', 'c2', 'c3'], 'junk');
    expect(store.items).toEqual([]);
    expect(inbox()).toBe(2);
  });

  it('a successful removal drops the messages from memory and from the open conversation', async () => {
    const { store, service } = await showing([row('c1', { threadId: 'tc', thread: thread(['c1', 'c2', 'c3'], 0) })]);
    service.use(
      route('GET', '/mail/messages/c1', ok(full('c1', { threadId: 'tc' }))),
      route('GET', '/mail/threads/tc', ok({ items: [full('c1', { threadId: 'tc' }), full('c2', { threadId: 'tc' }), full('c3', { threadId: 'tc' })] })),
    );
    await store.open('c1');
    expect(store.openThread).toHaveLength(3);
    await store.act(['c2'], 'delete');
    expect(ids(store.openThread)).toEqual(['c1', 'c3']);
  });
});

describe('flags', () => {
  it.each<[MessageAction, boolean]>([
    ['flag', true],
    ['unflag', false],
  ])('%s shows at once on the row and the open message, and a refusal puts it back', async (action, flagged) => {
    const { store, service } = await showing([row('m1', { flagged: !flagged }), row('m2', { flagged: !flagged })], { threads: false });
    await store.open('m1');
    service.use(route('GET', '/mail/messages/m1', ok(full('m1', { flagged: !flagged }))));
    const answer = later();
    service.use(route('POST', '/mail/messages/actions', () => answer.promise));
    const flagging = store.act(['m1'], action);
    expect(store.items[0]!.flagged).toBe(flagged);
    expect(store.items[1]!.flagged).toBe(!flagged);
    expect(store.openMessage!.flagged).toBe(flagged);
    answer.release(refused('Flag failed'));
    await expect(flagging).rejects.toThrow('Flag failed');
    expect(store.items[0]!.flagged).toBe(!flagged);
    expect(store.openMessage!.flagged).toBe(!flagged);
  });

  it('the copy held in memory follows, so reopening shows the flag', async () => {
    const { store } = await showing([row('m1'), row('m2')], { threads: false });
    await store.open('m1');
    await store.act(['m1'], 'flag');
    await store.open('m2');
    await store.open('m1');
    expect(store.openMessage!.flagged).toBe(true);
  });

  it('a conversation row whose own id is not flagged keeps its flag', async () => {
    const { store } = await showing([row('c1', { threadId: 'tc', thread: thread(['c1', 'c2'], 0) })]);
    await store.act(['c2'], 'flag');
    expect(store.items[0]!.flagged).toBe(false);
  });
});

describe('marking the view read', () => {
  it('shows every listed row read but moves counts only by loaded unseen messages', async () => {
    const { store, service, inbox } = await showing([
      row('c1', { seen: false, threadId: 'tc', thread: thread(['c1', 'c2', 'c3'], 3) }),
      row('m2', { seen: false, date: at(2) }),
      row('m3', { seen: true, date: at(3) }),
    ]);
    service.use(route('POST', '/mail/messages/read-all', ok({ updated: 4 })));
    await expect(store.readAll()).resolves.toBe(4);
    expect(service.last('POST', '/mail/messages/read-all')?.body).toEqual({ folderId: 'in1' });
    expect(store.items.map((r) => r.seen)).toEqual([true, true, true]);
    expect(store.items[0]!.thread!.unread).toBe(0);
    expect(inbox()).toBe(3);
  });

  it('all inboxes send the role; a refusal changes nothing', async () => {
    const { store, service, inbox } = await showing([row('m1', { seen: false })]);
    store.selection = { kind: 'unified', role: 'inbox' };
    service.use(route('POST', '/mail/messages/read-all', refused('Later')));
    await expect(store.readAll()).rejects.toThrow('Later');
    expect(service.last('POST', '/mail/messages/read-all')?.body).toEqual({ role: 'inbox' });
    expect(store.items[0]!.seen).toBe(false);
    expect(inbox()).toBe(5);
  });
});

describe('a sign-out while an action is in flight', () => {
  it('its refusal puts nothing back, neither into the signed-out store nor into the next view shown', async () => {
    const { store, service, inbox } = await showing([row('m1', { seen: false })], { threads: false });
    const action = later();
    service.use(route('POST', '/mail/messages/actions', () => action.promise));
    const archiving = store.act(['m1'], 'archive');
    store.reset();
    expect(store.items).toEqual([]);
    expect(store.folders).toEqual([]);

    // The next user's page: a folder of the same id with rows of their own.
    service.use(route('GET', '/mail/messages', () => ok({ items: [row('n1', { seen: false }), row('n2', { date: at(2) })] })));
    await store.loadAccounts();
    store.selection = { kind: 'folder', folderId: 'in1' };
    await store.reload();
    await settle();
    const shownBefore = ids(store.items);
    const countBefore = inbox();

    action.release(refused());
    await expect(archiving).rejects.toThrow();
    await settle();
    // Without the guard the refused archive would bring m1 back here, and its unread count with it.
    expect(ids(store.items)).toEqual(shownBefore);
    expect(shownBefore).toEqual(['n1', 'n2']);
    expect(inbox()).toBe(countBefore);
  });
});
