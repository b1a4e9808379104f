import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MessageAction, MessageSummary } from '@/api';
import { ACTION_CHUNK_IDS, planChunks } from '@/stores/mail/actionChunks';
import { rowsHolding } from '@/stores/mail/context';
import { folder, ids, mailbox, ok, refused, route, row, rows, serve, settle, startMail, thread } from './harness';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('chunks of an action', () => {
  const plain = rows(7);
  const conversations = [
    row('c1', { thread: thread(['c1', 'c1b'], 0) }),
    row('c2', { thread: thread(['c2', 'c2b', 'c2c'], 0) }),
    row('c3', { thread: thread(['c3', 'c3b', 'c3c', 'c3d', 'c3e'], 0) }),
  ];
  const flat = (list: MessageSummary[]) => list.flatMap((r) => r.thread?.ids ?? [r.id]);

  it.each<[string, MessageSummary[], string[], string[][]]>([
    ['ids that fit one request go as given', plain, ['m3', 'm1', 'm2'], [['m3', 'm1', 'm2']]],
    ['plain ids in order, three to a chunk', plain, ids(plain), [['m1', 'm2', 'm3'], ['m4', 'm5', 'm6'], ['m7']]],
    ['a conversation never straddles two chunks', conversations.slice(0, 2), flat(conversations.slice(0, 2)), [['c1', 'c1b'], ['c2', 'c2b', 'c2c']]],
    ['only a conversation longer than a chunk is split', conversations.slice(2), flat(conversations.slice(2)), [['c3', 'c3b', 'c3c'], ['c3d', 'c3e']]],
    ['ids no row holds go one by one, after repeated ids are dropped', plain.slice(0, 1), ['m1', 'x1', 'x2', 'm1', 'x3', 'x4'], [['m1', 'x1', 'x2'], ['x3', 'x4']]],
  ])('%s', (_name, list, asked, expected) => {
    const holding = rowsHolding(list, new Set(asked));
    const chunks = planChunks(asked, list, holding, 3);
    expect(chunks.map((chunk) => chunk.ids)).toEqual(expected);
    // Each row's position goes with the chunk that carries its ids.
    for (const chunk of chunks) {
      for (const position of chunk.positions) {
        const members = list[position]!.thread?.ids ?? [list[position]!.id];
        expect(members.some((id) => chunk.ids.includes(id))).toBe(true);
      }
    }
    expect(new Set(chunks.flatMap((chunk) => chunk.positions))).toEqual(new Set(holding));
  });
});

/** A signed-in page showing `count` unread messages of the folder `in1`, whose count is theirs. */
async function longInbox(count: number, overrides: Partial<MessageSummary> = {}) {
  const list = rows(count, { seen: false, ...overrides });
  const unread = list.filter((r) => !r.seen).length;
  const service = serve(...mailbox(list, [folder('in1', { role: 'inbox', unreadCount: unread, displayName: 'Inbox' })]));
  const page = await startMail({ threads: false });
  await page.store.loadAccounts();
  page.store.selection = { kind: 'folder', folderId: 'in1' };
  await page.store.reload();
  await settle();
  expect(page.store.items).toHaveLength(count);
  return { ...page, service, list, inbox: () => page.store.folderById.get('in1')!.unreadCount };
}

/** The ids each action request carried. */
function sent(service: ReturnType<typeof serve>): string[][] {
  return service.requests
    .filter((r) => r.method === 'POST' && r.path === '/mail/messages/actions')
    .map((r) => (r.body as { ids: string[] }).ids);
}

describe('long selections', () => {
  it('a refused read over 5,000 ids puts every row back in one pass over the list', async () => {
    const { store, service, list, inbox } = await longInbox(5000);
    let gate!: () => void;
    const opened = new Promise<void>((resolve) => (gate = resolve));
    service.use(
      route('POST', '/mail/messages/actions', async () => {
        await opened;
        return refused('Service unavailable', 503, 'unavailable');
      }),
    );
    const acting = store.act(ids(list), 'read');
    expect(store.items.every((r) => r.seen)).toBe(true);
    expect(inbox()).toBe(0);

    // From here on every look at a row of the list is counted.
    let looks = 0;
    const shown = store.items;
    store.items = new Proxy(shown, {
      get(target, key, receiver) {
        if (typeof key === 'string' && /^\d+$/.test(key)) looks += 1;
        return Reflect.get(target, key, receiver) as unknown;
      },
    });
    gate();
    await expect(acting).rejects.toThrow('Service unavailable');

    expect(store.items.every((r) => !r.seen)).toBe(true);
    expect(inbox()).toBe(5000);
    // One pass: each row is found, read, changed and copied once; a roll-back
    // per id would look at every row once for each of the 5,000 ids.
    expect(looks / shown.length).toBeLessThanOrEqual(4);
    expect(sent(service).map((chunk) => chunk.length)).toEqual([1000, 1000, 1000, 1000, 1000]);
  });

  it.each<[string, MessageAction]>([
    ['read', 'read'],
    ['archive', 'archive'],
    ['flag', 'flag'],
  ])('%s over 2,500 ids applies each chunk\'s answer: the refused one is put back, the others stay', async (_name, action) => {
    const { store, service, list, inbox } = await longInbox(2500);
    service.use(
      route('POST', '/mail/messages/actions', (r) =>
        (r.body as { ids: string[] }).ids.includes('m1500') ? refused('Too busy') : ok(),
      ),
    );
    await expect(store.act(ids(list), action)).rejects.toThrow('Too busy');

    const chunks = sent(service);
    expect(chunks.map((chunk) => chunk.length)).toEqual([1000, 1000, 500]);
    expect(chunks.flat()).toEqual(ids(list));
    const refusedIds = new Set(chunks[1]);
    const backInList = (id: string) => refusedIds.has(id);

    if (action === 'archive') {
      expect(ids(store.items)).toEqual(ids(list).filter(backInList));
      expect(inbox()).toBe(1000);
    } else if (action === 'read') {
      expect(ids(store.items)).toEqual(ids(list));
      for (const r of store.items) expect(r.seen).toBe(!backInList(r.id));
      expect(inbox()).toBe(1000);
    } else {
      for (const r of store.items) expect(r.flagged).toBe(!backInList(r.id));
      expect(inbox()).toBe(2500);
    }
  });

  it('every chunk accepted: the action resolves and every row shows it', async () => {
    const { store, service, list, inbox } = await longInbox(ACTION_CHUNK_IDS * 2 + 1);
    await store.act(ids(list), 'read');
    expect(sent(service).map((chunk) => chunk.length)).toEqual([1000, 1000, 1]);
    expect(store.items.every((r) => r.seen)).toBe(true);
    expect(inbox()).toBe(0);
  });
});
