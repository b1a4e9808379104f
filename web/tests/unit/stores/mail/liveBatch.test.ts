import { afterEach, describe, expect, it, vi } from 'vitest';
import { watch } from 'vue';
import type { MessageSummary } from '@/api';
import type { MailLiveEvent } from '@/stores/mail';
import { at, folder, FOLDERS, full, ids, mailbox, ok, route, row, serve, settle, startMail, thread } from './harness';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** A fixed sequence of pseudo-random numbers in [0, 1), the same in every run. */
function pseudoRandom(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1_103_515_245 + 12_345) % 2 ** 31;
    return state / 2 ** 31;
  };
}

const people = [
  { name: 'Ann', email: 'ann@example.com' },
  { name: 'Bob', email: 'BOB@example.com' },
  { name: 'Cy', email: 'cy@example.com' },
];

/** Rows of all inboxes: every third one a conversation of two. */
function listed(): MessageSummary[] {
  return Array.from({ length: 60 }, (_, i) =>
    row(`r${i}`, {
      date: at(i * 10),
      threadId: `t${i}`,
      seen: i % 2 === 0,
      folderId: i % 5 === 0 ? 'in2' : 'in1',
      ...(i % 3 === 0 ? { thread: thread([`r${i}`, `r${i}-old`], 1, [people[i % 3]!]) } : {}),
    }),
  );
}

/**
 * A burst as a bulk move sends it: new messages to listed and unlisted
 * conversations, at any date, some twice, some listed already, some of a
 * folder outside the view; the folder records with their new counts after
 * them; a folder that becomes an inbox midway, another that is new; and one
 * flag change that the new messages around it must not cross.
 */
function burst(): MailLiveEvent[] {
  const random = pseudoRandom(1_234);
  const events: MailLiveEvent[] = [];
  let unread = 5;
  for (let i = 0; i < 300; i += 1) {
    const kind = random();
    const threadId = kind < 0.4 ? `t${Math.floor(random() * 60)}` : kind < 0.8 ? `new${Math.floor(random() * 40)}` : '';
    const id = kind > 0.95 ? `r${Math.floor(random() * 60)}` : kind > 0.9 ? `n${i - 1}` : `n${i}`;
    const folderId = random() < 0.1 ? 'moved1' : random() < 0.2 ? 'arch1' : 'in1';
    const seen = random() < 0.5;
    events.push({
      type: 'message.new',
      data: {
        message: row(id, { threadId, folderId, seen, date: at(Math.floor(random() * 700) - 50), from: people[i % 3]! }),
        notify: true,
      },
    });
    if (!seen) unread += 1;
    if (i % 7 === 0) events.push({ type: 'folder.updated', data: folder('in1', { role: 'inbox', unreadCount: unread, displayName: 'Inbox' }) });
    if (i === 100) events.push({ type: 'folder.updated', data: folder('moved1', { role: 'inbox', displayName: 'Moved' }) });
    if (i === 150) events.push({ type: 'message.flags', data: { id: 'r3', flagged: true, folderId: 'in1' } });
    if (i === 200) events.push({ type: 'folder.updated', data: folder('fresh', { unreadCount: 3 }) });
    if (i === 201) events.push({ type: 'folder.updated', data: folder('fresh', { unreadCount: 4 }) });
  }
  return events;
}

async function showing(threads: boolean) {
  const service = serve(...mailbox(listed(), [...FOLDERS, folder('moved1', { displayName: 'Moved' })]));
  service.use(
    route('GET', /^\/mail\/threads\//, () => ok({ items: [full('r3', { threadId: 't3' }), full('r3-old', { threadId: 't3' })] })),
  );
  const page = await startMail({ threads });
  await page.store.loadAccounts();
  await page.store.reload();
  await settle();
  // The open conversation follows new messages of its own.
  await page.store.open('r3');
  await settle();
  const changes = { items: 0, folders: 0 };
  watch(() => page.store.items, () => (changes.items += 1), { flush: 'sync' });
  watch(() => page.store.folders, () => (changes.folders += 1), { flush: 'sync' });
  return { ...page, changes };
}

function picture(store: Awaited<ReturnType<typeof startMail>>['store']) {
  return JSON.parse(
    JSON.stringify({ items: store.items, folders: store.folders, openThread: ids(store.openThread), inbox: store.inboxUnread }),
  ) as unknown;
}

describe('a burst of live frames applied as a batch', () => {
  it.each([
    ['conversation mode', true],
    ['message mode', false],
  ])('%s: gives the same rows, conversation and counts as one by one, with one change per run', async (_name, threads) => {
    const events = burst();

    const single = await showing(threads);
    for (const event of events) single.store.applyEvent(event);
    const oneByOne = picture(single.store);
    expect(single.changes.items).toBeGreaterThan(100);

    const batched = await showing(threads);
    batched.store.applyEvents(events);
    expect(picture(batched.store)).toEqual(oneByOne);
    // The flag change splits the burst in two runs, each replacing the list and the folders once;
    // the flag change itself replaces the list once more.
    expect(batched.changes.items).toBe(3);
    expect(batched.changes.folders).toBe(2);
  });

  it('a folder that becomes an inbox midway lets the new messages after it into all inboxes, not those before', async () => {
    const { store } = await showing(true);
    const message = (id: string) => ({ type: 'message.new' as const, data: { message: row(id, { folderId: 'moved1', date: at(-5), threadId: '' }), notify: false } });
    store.applyEvents([
      message('before'),
      { type: 'folder.updated', data: folder('moved1', { role: 'inbox', displayName: 'Moved' }) },
      message('after'),
    ]);
    expect(ids(store.items).slice(0, 2)).toEqual(['after', 'r0']);
    expect(ids(store.items)).not.toContain('before');
  });
});
