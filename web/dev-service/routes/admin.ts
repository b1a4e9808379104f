// The administration endpoints: figures, users, mailbox pause and resume, the event log.
import type { AdminAccountRow, AdminEventRow, AdminOverview, AdminUserRow } from '../../src/api/types';
import { route, type Route, type SignedInContext } from '../context';
import { notFound } from '../http';
import { publishAccount, startSync } from '../mutations';
import { parseLimit } from '../queries';
import { iso, type LoggedEvent, type ServiceState, type StoredAccount, type StoredUser } from '../state';

const DAY_MS = 86_400_000;
const USER_PAGE = 50;
const EVENT_PAGE = 100;
const MAX_PAGE = 500;

function eventRow(event: LoggedEvent): AdminEventRow {
  const row: AdminEventRow = { id: event.id, createdAt: iso(event.createdAt), type: event.type, props: { ...event.props } };
  if (event.userId !== undefined) row.userId = event.userId;
  return row;
}

function usage(state: ServiceState, account: StoredAccount) {
  let messages = 0;
  let messagesBytes = 0;
  let bodiesBytes = 0;
  for (const message of state.messages.values()) {
    if (message.accountId !== account.id) continue;
    const size = state.messageSize(message);
    messages += 1;
    messagesBytes += size.bytes;
    bodiesBytes += size.body;
  }
  return { messages, messagesBytes, bodiesBytes };
}

function userRow(state: ServiceState, user: StoredUser): AdminUserRow {
  const accounts = state.accountsOf(user.id);
  const n = state.consoleCount;
  if (n !== null) {
    return {
      id: user.id,
      email: user.email,
      displayName: user.displayName,
      emailVerified: user.emailVerified,
      accounts: n,
      paused: n,
      syncErrors: n,
      sessions: n,
      lastActiveAt: user.lastActiveAt === null ? null : iso(user.lastActiveAt),
      createdAt: iso(user.createdAt),
    };
  }
  return {
    id: user.id,
    email: user.email,
    displayName: user.displayName,
    emailVerified: user.emailVerified,
    accounts: accounts.length,
    paused: accounts.filter((a) => a.pausedReason !== null).length,
    syncErrors: accounts.filter((a) => a.syncStatus === 'error').length,
    sessions: state.sessionsOf(user.id).length,
    lastActiveAt: user.lastActiveAt === null ? null : iso(user.lastActiveAt),
    createdAt: iso(user.createdAt),
  };
}

function countBy<T>(items: T[], key: (item: T) => string): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const item of items) counts[key(item)] = (counts[key(item)] ?? 0) + 1;
  return counts;
}

/**
 * The overview with every count the console shows set to one number, for
 * tests that read the texts around counts (1, 2, 5, 21 take different word
 * forms in Russian); sizes and the charts stay as they are.
 */
function withCount(figures: AdminOverview, n: number): AdminOverview {
  const { accounts, storage } = figures.overview;
  return {
    ...figures,
    overview: {
      ...figures.overview,
      users: { total: n, verified: n, new30d: n, active1d: n, active7d: n, active30d: n },
      accounts: { ...accounts, total: n, running: n, errors: n, pausedByReason: { inactive: n } },
      storage: { ...storage, messages: n, bodies: n },
    },
  };
}

function overview(state: ServiceState): AdminOverview {
  const figures = plainOverview(state);
  return state.consoleCount === null ? figures : withCount(figures, state.consoleCount);
}

function plainOverview(state: ServiceState): AdminOverview {
  const now = state.now();
  const users = [...state.users.values()];
  const accounts = [...state.accounts.values()];
  const activeWithin = (days: number) =>
    users.filter((u) => u.lastActiveAt !== null && now - u.lastActiveAt <= days * DAY_MS).length;
  let messagesBytes = 0;
  let bodiesBytes = 0;
  for (const message of state.messages.values()) {
    const size = state.messageSize(message);
    messagesBytes += size.bytes;
    bodiesBytes += size.body;
  }
  const signups = countBy(users, (u) => iso(u.createdAt).slice(0, 10));
  const recentEvents = state.events.filter((e) => now - e.createdAt <= 30 * DAY_MS);
  return {
    generatedAt: iso(now),
    overview: {
      users: {
        total: users.length,
        verified: users.filter((u) => u.emailVerified).length,
        new30d: users.filter((u) => now - u.createdAt <= 30 * DAY_MS).length,
        active1d: activeWithin(1),
        active7d: activeWithin(7),
        active30d: activeWithin(30),
      },
      accounts: {
        total: accounts.length,
        running: accounts.filter((a) => a.pausedReason === null && a.syncStatus !== 'error').length,
        errors: accounts.filter((a) => a.syncStatus === 'error').length,
        pausedByReason: countBy(
          accounts.filter((a) => a.pausedReason !== null),
          (a) => a.pausedReason ?? '',
        ),
        byProvider: countBy(accounts, (a) => (a.provider === 'custom' ? '' : a.provider)),
      },
      storage: {
        databaseBytes: messagesBytes + users.length * 2048 + accounts.length * 4096,
        messages: state.messages.size,
        messagesBytes,
        bodies: state.messages.size,
        bodiesBytes,
      },
      signupsByDay: Object.entries(signups)
        .sort(([a], [b]) => a.localeCompare(b))
        .map(([day, count]) => ({ day, count })),
    },
    funnel30d: countBy(recentEvents, (e) => e.type),
  };
}

function accountRow(state: ServiceState, account: StoredAccount): AdminAccountRow {
  return {
    id: account.id,
    email: account.email,
    displayName: account.displayName,
    provider: account.provider,
    authType: account.authType,
    syncStatus: account.syncStatus,
    pausedReason: account.pausedReason,
    syncError: account.syncError,
    usage: state.consoleCount === null ? usage(state, account) : { ...usage(state, account), messages: state.consoleCount },
  };
}

function anyAccount({ state, params }: SignedInContext): StoredAccount {
  const account = state.accounts.get(params.id!);
  if (!account) throw notFound('Mailbox not found');
  return account;
}

function pause(ctx: SignedInContext): void {
  const account = anyAccount(ctx);
  if (account.pausedReason === 'admin') return;
  account.syncStatus = 'paused';
  account.pausedReason = 'admin';
  ctx.state.logEvent('sync.paused', account.userId, { accountId: account.id, reason: 'admin' });
  publishAccount(ctx.service, account);
}

function resume(ctx: SignedInContext): void {
  const account = anyAccount(ctx);
  if (account.pausedReason === null) return;
  ctx.state.logEvent('sync.resumed', account.userId, { accountId: account.id, reason: account.pausedReason });
  startSync(ctx.service, account);
}

export function adminRoutes(): Route[] {
  return [
    route('GET', '/admin/overview', 'admin', ({ state }) => overview(state)),

    route('GET', '/admin/users', 'admin', ({ state, query }) => {
      const q = (query.get('q') ?? '').trim().toLowerCase();
      const limit = parseLimit(query.get('limit'), USER_PAGE, MAX_PAGE);
      const before = query.get('before');
      const beforeTime = before ? Date.parse(before) : Number.POSITIVE_INFINITY;
      const items = [...state.users.values()]
        .filter((u) => !q || u.email.includes(q) || u.displayName.toLowerCase().includes(q))
        .filter((u) => u.createdAt < beforeTime)
        .sort((a, b) => b.createdAt - a.createdAt || a.id.localeCompare(b.id))
        .slice(0, limit)
        .map((u) => userRow(state, u));
      return { items };
    }),

    route('GET', '/admin/users/:id', 'admin', ({ state, params }) => {
      const user = state.users.get(params.id!);
      if (!user) throw notFound('User not found');
      const sessions = state.sessionsOf(user.id);
      return {
        user: {
          email: user.email,
          displayName: user.displayName,
          isAdmin: user.isAdmin,
          emailVerified: user.emailVerified,
          createdAt: iso(user.createdAt),
          lastActiveAt: user.lastActiveAt === null ? null : iso(user.lastActiveAt),
        },
        sessions: sessions.map((s) => state.sessionRecord(s)),
        pushDevices: state.consoleCount ?? [...state.pushDevices.values()].filter((d) => d.userId === user.id).length,
        accounts: state.accountsOf(user.id).map((a) => accountRow(state, a)),
        events: state.events
          .filter((e) => e.userId === user.id)
          .slice(-EVENT_PAGE)
          .reverse()
          .map(eventRow),
      };
    }),

    route('POST', '/admin/accounts/:id/pause', 'admin', pause),
    route('POST', '/admin/accounts/:id/resume', 'admin', resume),

    route('GET', '/admin/events', 'admin', ({ state, query }) => {
      const type = query.get('type');
      const user = query.get('user');
      const before = query.get('before');
      const limit = parseLimit(query.get('limit'), EVENT_PAGE, MAX_PAGE);
      const beforeSeq = before ? (state.events.find((e) => e.id === before)?.seq ?? 0) : Number.POSITIVE_INFINITY;
      const items: AdminEventRow[] = [];
      for (let i = state.events.length - 1; i >= 0 && items.length < limit; i -= 1) {
        const event = state.events[i]!;
        if (event.seq >= beforeSeq) continue;
        if (type && event.type !== type) continue;
        if (user && event.userId !== user) continue;
        items.push(eventRow(event));
      }
      return { items };
    }),

    route('GET', '/admin/sync/errors', 'admin', ({ state }) => ({
      items: [...state.accounts.values()]
        .filter((a) => a.syncStatus === 'error')
        .map((a) => ({
          id: a.id,
          email: a.email,
          provider: a.provider,
          authType: a.authType,
          imap: { host: a.imap.host },
          syncError: a.syncError,
          lastSyncedAt: a.lastSyncedAt === null ? null : iso(a.lastSyncedAt),
        })),
    })),
  ];
}
