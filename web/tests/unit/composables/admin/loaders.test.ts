import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { effectScope } from 'vue';
import type { AdminAccountRow, AdminUserRow } from '@/api';
import { useAdminEvents } from '@/composables/admin/useAdminEvents';
import { useAdminOverview } from '@/composables/admin/useAdminOverview';
import { useAdminUserDetail } from '@/composables/admin/useAdminUserDetail';
import { useAdminUsers } from '@/composables/admin/useAdminUsers';
import { useUiStore } from '@/stores/ui';
import { deferred, fakeService, on, type ServedRequest } from '../../stores/harness';

beforeEach(() => setActivePinia(createPinia()));
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function userRow(n: number): AdminUserRow {
  return {
    id: `u${n}`,
    email: `user${n}@example.com`,
    displayName: `User ${n}`,
    emailVerified: true,
    accounts: 1,
    paused: 0,
    syncErrors: 0,
    sessions: 1,
    lastActiveAt: null,
    createdAt: `2026-12-${String(1 + (n % 28)).padStart(2, '0')}T00:00:00.000Z`,
  };
}

const rows = (from: number, count: number) => Array.from({ length: count }, (_, i) => userRow(from + i));

function inScope<T>(make: () => T): T {
  return effectScope().run(make)!;
}

// The harness keeps paths only; the console's queries are read from the fetched address.
let lastQuery = new URLSearchParams();
const queries: URLSearchParams[] = [];

function served(...routes: Parameters<typeof fakeService>) {
  queries.length = 0;
  const service = fakeService(...routes);
  const inner = service.fetchMock.getMockImplementation()!;
  service.fetchMock.mockImplementation((address: string, init?: RequestInit) => {
    lastQuery = new URL(address).searchParams;
    queries.push(lastQuery);
    return inner(address, init);
  });
  return service;
}

const usersRoute = (answer: (q: URLSearchParams) => { status: number; body?: unknown } | Promise<{ status: number; body?: unknown }>) =>
  (request: ServedRequest) => (request.method === 'GET' && request.path === '/admin/users' ? answer(lastQuery) : undefined);

describe('user list paging', () => {
  it.each([
    [50, false],
    [49, true],
    [0, true],
  ])('a first page of %i rows leaves at-end %s', async (count, atEnd) => {
    served(usersRoute(() => ({ status: 200, body: { items: rows(0, count) } })));
    const users = inScope(useAdminUsers);
    await users.loadFirst();
    expect(users.rows.value).toHaveLength(count);
    expect(users.atEnd.value).toBe(atEnd);
  });

  it('sends q even when empty, then asks the next page before the last row and an empty page ends it', async () => {
    const pages = [rows(0, 50), []];
    served(usersRoute(() => ({ status: 200, body: { items: pages.shift() } })));
    const users = inScope(useAdminUsers);
    await users.loadFirst();
    const first = queries[0]!;
    expect(first.get('q')).toBe('');
    expect(first.has('before')).toBe(false);
    await users.loadMore();
    expect(queries[1]!.get('before')).toBe(userRow(49).createdAt);
    expect(users.rows.value).toHaveLength(50);
    expect(users.atEnd.value).toBe(true);
    expect(users.error.value).toBe('');
  });

  it('types one request 250 ms after the last keystroke, with the text as typed', async () => {
    vi.useFakeTimers();
    const { requests } = served(usersRoute(() => ({ status: 200, body: { items: [] } })));
    const users = inScope(useAdminUsers);
    for (const text of ['a', 'al', 'al ']) {
      users.search.value = text;
      users.searchTyped();
      await vi.advanceTimersByTimeAsync(200);
    }
    expect(requests).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(50);
    expect(requests).toHaveLength(1);
    expect(queries[0]!.get('q')).toBe('al ');
  });

  it('a failed page keeps the rows and shows the message', async () => {
    let fail = false;
    served(
      usersRoute(() =>
        fail ? { status: 503, body: { error: { code: 'unavailable', message: 'Service is down' } } } : { status: 200, body: { items: rows(0, 50) } },
      ),
    );
    const users = inScope(useAdminUsers);
    await users.loadFirst();
    fail = true;
    await users.loadMore();
    expect(users.rows.value).toHaveLength(50);
    expect(users.error.value).toBe('Service is down');
    expect(users.loading.value).toBe(false);
  });

  it('the answer to the newest search decides, a slower older one is dropped', async () => {
    const slow = deferred();
    const { requests } = served(
      usersRoute((q) => (q.get('q') === 'old' ? slow.promise : { status: 200, body: { items: rows(100, 2) } })),
    );
    const users = inScope(useAdminUsers);
    users.search.value = 'old';
    const older = users.loadFirst();
    users.search.value = 'new';
    await users.loadFirst();
    slow.release({ status: 200, body: { items: rows(0, 5) } });
    await older;
    expect(requests).toHaveLength(2);
    expect(users.rows.value.map((row) => row.id)).toEqual(['u100', 'u101']);
    expect(users.loading.value).toBe(false);
  });
});

describe('events', () => {
  it('omits an empty type, sends a chosen one, and pages before the last id', async () => {
    served((request) =>
      request.path === '/admin/events'
        ? { status: 200, body: { items: Array.from({ length: 100 }, (_, i) => ({ id: `e${i}`, createdAt: '', type: 'user.signup', props: {} })) } }
        : undefined,
    );
    const events = inScope(useAdminEvents);
    await events.loadFirst();
    expect(queries[0]!.has('type')).toBe(false);
    expect(events.atEnd.value).toBe(false);
    events.type.value = 'sync.paused';
    await events.loadFirst();
    expect(queries[1]!.get('type')).toBe('sync.paused');
    await events.loadMore();
    expect(queries[2]!.get('before')).toBe('e99');
    expect(events.rows.value).toHaveLength(200);
  });
});

describe('overview', () => {
  it('a failed refresh keeps the figures and shows the message', async () => {
    let fail = false;
    const record = { generatedAt: '2026-12-15T09:00:00Z', overview: {}, funnel30d: {} };
    served(
      on('GET', '/admin/overview', () =>
        fail ? { status: 500, body: { error: { code: 'internal', message: 'Figures unavailable' } } } : { status: 200, body: record },
      ),
    );
    const overview = inScope(useAdminOverview);
    await overview.load();
    fail = true;
    await overview.load();
    expect(overview.data.value).toEqual(record);
    expect(overview.error.value).toBe('Figures unavailable');
    expect(overview.loading.value).toBe(false);
  });
});

describe('pause and resume', () => {
  const account = (pausedReason: AdminAccountRow['pausedReason']): AdminAccountRow => ({
    id: 'a1',
    email: 'box@example.com',
    displayName: '',
    provider: 'gmail',
    authType: 'oauth2',
    syncStatus: pausedReason ? 'paused' : 'idle',
    pausedReason,
    syncError: '',
    usage: { messages: 0, messagesBytes: 0, bodiesBytes: 0 },
  });

  it.each([
    [null, '/admin/accounts/a1/pause'],
    ['admin', '/admin/accounts/a1/resume'],
    ['inactive', '/admin/accounts/a1/resume'],
  ] as const)('a mailbox paused for %o sends %s and reloads the user', async (reason, path) => {
    const { requests } = served(
      (request) => (request.method === 'POST' ? { status: 204 } : undefined),
      on('GET', '/admin/users/u1', { status: 200, body: { user: {}, sessions: [], pushDevices: 0, accounts: [], events: [] } }),
    );
    const detail = inScope(useAdminUserDetail);
    await detail.togglePause('u1', account(reason));
    expect(requests.map((r) => `${r.method} ${r.path}`)).toEqual([`POST ${path}`, 'GET /admin/users/u1']);
    expect(detail.running.size).toBe(0);
  });

  it('a refusal shows an error toast, reloads nothing and unlocks the button', async () => {
    const { requests } = served((request) =>
      request.method === 'POST' ? { status: 409, body: { error: { code: 'conflict', message: 'Mailbox is being removed' } } } : undefined,
    );
    const detail = inScope(useAdminUserDetail);
    const running = detail.togglePause('u1', account(null));
    expect(detail.running.has('a1')).toBe(true);
    await running;
    expect(requests).toHaveLength(1);
    expect(detail.running.has('a1')).toBe(false);
    expect(useUiStore().toasts.at(-1)).toMatchObject({ text: 'Mailbox is being removed', kind: 'error' });
  });
});
