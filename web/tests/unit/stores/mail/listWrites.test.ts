import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MessageSummary } from '@/api';
import { LIST_WRITE_MAX_WAIT_MS, LIST_WRITE_QUIET_MS } from '@/stores/mail/listWrites';
import { ids, later, mailbox, ok, route, row, rows, serve, settle, startMail, type MailRoute } from './harness';

const INBOX = 'list:unified:inbox:t';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** A signed-in page showing all inboxes with unread rows m1..m5; list writes counted from here on. */
async function showing() {
  const service = serve(...mailbox(rows(5, { seen: false })));
  const page = await startMail();
  await page.store.loadAccounts();
  await page.store.reload();
  await settle();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  const realSet = page.mail.offlineCache.set.bind(page.mail.offlineCache);
  const writes = vi.spyOn(page.mail.offlineCache, 'set');
  const listWrites = () => writes.mock.calls.filter(([key]) => key.startsWith('list:'));
  return { ...page, service, writes, realSet, listWrites };
}

/** The first write goes to the database at once but reports done only when released. */
function holdFirstWrite(writes: Awaited<ReturnType<typeof showing>>['writes'], realSet: (key: string, value: unknown) => Promise<void>) {
  const held = later();
  writes.mockImplementationOnce(async (key, value) => {
    const done = realSet(key, value);
    await held.promise;
    await done;
  });
  return held;
}

async function wait(ms: number): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms);
  await settle();
}

function seenOf(list: readonly MessageSummary[]): boolean[] {
  return list.map((item) => item.seen);
}

describe('writes of the shown list to the offline copy', () => {
  it('many read marks make one write, of the last rows, once the list is quiet', async () => {
    const { store, peek, listWrites } = await showing();
    for (const id of ['m1', 'm2', 'm3', 'm4']) await store.act([id], 'read');
    await settle();
    expect(listWrites()).toHaveLength(0);
    await wait(LIST_WRITE_QUIET_MS);
    expect(listWrites()).toHaveLength(1);
    expect(listWrites()[0]![1]).toBe(store.items);
    expect(await peek!.get(INBOX)).toEqual(store.items);
    expect(seenOf(store.items)).toEqual([true, true, true, true, false]);
    await wait(LIST_WRITE_MAX_WAIT_MS);
    expect(listWrites()).toHaveLength(1);
  });

  it('marks that never stop are still written within the longest wait', async () => {
    const { store, peek, listWrites } = await showing();
    for (let i = 0; i < 12; i += 1) {
      await store.act(['m1'], i % 2 === 0 ? 'read' : 'unread');
      await wait(LIST_WRITE_QUIET_MS / 2);
    }
    expect(listWrites().length).toBeGreaterThanOrEqual(1);
    expect(listWrites().length).toBeLessThanOrEqual(2);
    await wait(LIST_WRITE_QUIET_MS);
    expect(await peek!.get(INBOX)).toEqual(store.items);
  });

  it('one write at a time: marks during a write go in one more write after it', async () => {
    const { store, peek, writes, realSet, listWrites } = await showing();
    const held = holdFirstWrite(writes, realSet);
    await store.act(['m1'], 'read');
    await wait(LIST_WRITE_QUIET_MS);
    expect(listWrites()).toHaveLength(1);
    await store.act(['m2'], 'read');
    await store.act(['m3'], 'read');
    await wait(LIST_WRITE_MAX_WAIT_MS);
    expect(listWrites()).toHaveLength(1);
    held.release(ok());
    await settle();
    expect(listWrites()).toHaveLength(2);
    expect(seenOf((await peek!.get<MessageSummary[]>(INBOX))!)).toEqual([true, true, true, false, false]);
  });

  it.each<[string, () => void]>([
    ['the page is hidden', () => {
      vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
      document.dispatchEvent(new Event('visibilitychange'));
    }],
    ['the page goes away', () => window.dispatchEvent(new Event('pagehide'))],
  ])('rows still due are written at once when %s', async (_name, leave) => {
    const { store, peek, listWrites } = await showing();
    await store.act(['m1'], 'read');
    await store.act(['m2'], 'read');
    leave();
    await settle();
    expect(listWrites()).toHaveLength(1);
    expect(await peek!.get(INBOX)).toEqual(store.items);
  });

  it.each([
    ['due', false],
    ['due behind a write in flight', true],
  ])('rows %s at sign-out never land after the clear', async (_name, inFlight) => {
    const { store, peek, writes, realSet, listWrites } = await showing();
    const held = holdFirstWrite(writes, realSet);
    await store.act(['m1'], 'read');
    if (inFlight) {
      await wait(LIST_WRITE_QUIET_MS);
      expect(listWrites()).toHaveLength(1);
      await store.act(['m2'], 'read');
      await wait(LIST_WRITE_QUIET_MS);
    }
    store.reset();
    held.release(ok());
    await wait(LIST_WRITE_MAX_WAIT_MS);
    window.dispatchEvent(new Event('pagehide'));
    await settle();
    expect(await peek!.get(INBOX)).toBeUndefined();
  });

  it('a fresh page replaces the rows still due for its view', async () => {
    const { store, peek, service } = await showing();
    await store.act(['m1'], 'read');
    service.use(route('GET', '/mail/messages', () => ok({ items: rows(2, {}, 'n') })));
    await store.reload();
    await settle();
    expect(ids((await peek!.get<MessageSummary[]>(INBOX))!)).toEqual(['n1', 'n2']);
    await wait(LIST_WRITE_MAX_WAIT_MS);
    expect(ids((await peek!.get<MessageSummary[]>(INBOX))!)).toEqual(['n1', 'n2']);
  });

  it("rows due when the view changes are stored under their own view's key only", async () => {
    const { store, peek, service } = await showing();
    const archive = later();
    const archiveList: MailRoute = (r) =>
      r.method === 'GET' && r.path === '/mail/messages' && r.query.folder === 'arch1' ? archive.promise : undefined;
    service.use(archiveList);
    await store.act(['m1'], 'read');
    store.select({ kind: 'folder', folderId: 'arch1' });
    await settle();
    // The inbox rows are no longer shown under the archive while its page is on its way.
    expect(store.items).toEqual([]);
    await store.act(['m2'], 'read');
    await wait(LIST_WRITE_MAX_WAIT_MS);
    expect(await peek!.get('list:folder:arch1:t')).toBeUndefined();
    expect(seenOf((await peek!.get<MessageSummary[]>(INBOX))!)).toEqual([true, false, false, false, false]);
    archive.release(ok({ items: [row('a1')] }));
    await settle();
    expect(await peek!.get('list:folder:arch1:t')).toEqual([row('a1')]);
  });
});
