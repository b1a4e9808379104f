// A fresh page for every mail-store test: a fake service behind `fetch` that
// sees query strings, a real (fake) IndexedDB, and small record builders.
import { IDBFactory } from 'fake-indexeddb';
import { vi } from 'vitest';
import type { Account, Folder, Message, MessageSummary, ThreadInfo } from '@/api';
import { fakeService, on, type Answer, type Reply, type Route, type ServedRequest } from '../harness';

export type { Reply } from '../harness';
export type MailRequest = ServedRequest;
export type MailAnswer = Answer;
export type MailRoute = Route;

export const ok = (body: unknown = {}): Reply => ({ status: 200, body });
export const refused = (message = 'Refused', status = 500, code = 'server_error'): Reply => ({
  status,
  body: { error: { code, message } },
});

/** A route for one method and a path (exact text or pattern). */
export const route = on;

/** The fake service, with counts of what was asked. */
export function serve(...initial: MailRoute[]) {
  const { requests, use } = fakeService(...initial);
  return {
    requests,
    use,
    count(method: string, path: string | RegExp) {
      return requests.filter(
        (r) => r.method === method && (typeof path === 'string' ? r.path === path : path.test(r.path)),
      ).length;
    },
    last(method: string, path: string | RegExp) {
      return requests.filter(
        (r) => r.method === method && (typeof path === 'string' ? r.path === path : path.test(r.path)),
      ).at(-1);
    },
  };
}

/** An answer the test releases when it wants. */
export function later() {
  let release!: (value: Reply | PromiseLike<Reply>) => void;
  let fail!: (error: unknown) => void;
  const promise = new Promise<Reply>((resolve, reject) => {
    release = resolve;
    fail = reject;
  });
  return { promise, release, fail };
}

// ---- records ----

export function account(id: string, overrides: Partial<Account> = {}): Account {
  return {
    id,
    email: `${id}@example.com`,
    displayName: id,
    senderName: id,
    color: '#123456',
    syncStatus: 'idle',
    syncError: '',
    pausedReason: null,
    lastSyncedAt: null,
    authType: 'password',
    provider: '',
    ...overrides,
  };
}

export function folder(id: string, overrides: Partial<Folder> = {}): Folder {
  return {
    id,
    accountId: 'a1',
    name: id,
    delimiter: '/',
    displayName: id,
    role: '',
    unreadCount: 0,
    sortOrder: 0,
    selectable: true,
    lastSyncedAt: null,
    ...overrides,
  };
}

/** Dates count down from a fixed instant, one minute per step, so rows sort newest first by index. */
export function at(step: number): string {
  return new Date(Date.UTC(2026, 0, 10, 12, 0, 0) - step * 60_000).toISOString();
}

export function row(id: string, overrides: Partial<MessageSummary> = {}): MessageSummary {
  return {
    id,
    accountId: 'a1',
    folderId: 'in1',
    threadId: `t-${id}`,
    from: { name: 'Sender', email: 'sender@example.com' },
    subject: `Subject ${id}`,
    snippet: '',
    date: at(0),
    seen: true,
    flagged: false,
    answered: false,
    hasAttachments: false,
    ...overrides,
  };
}

/** Rows m1..mN, newest first. */
export function rows(count: number, overrides: Partial<MessageSummary> = {}, prefix = 'm'): MessageSummary[] {
  return Array.from({ length: count }, (_, i) => row(`${prefix}${i + 1}`, { date: at(i), ...overrides }));
}

export function thread(ids: string[], unread: number, participants = [{ name: 'Sender', email: 'sender@example.com' }]): ThreadInfo {
  return { count: ids.length, unread, ids, participants };
}

export function full(id: string, overrides: Partial<Message> = {}): Message {
  return {
    ...row(id),
    to: [],
    cc: [],
    replyTo: [],
    body: { html: `<p>${id}</p>`, text: id },
    attachments: [],
    ...overrides,
  };
}

/** A full message whose body shows one inline picture, part 2 (`cid:logo@x.test`). */
export function withPicture(id: string): Message {
  return full(id, {
    body: { html: '<img src="cid:logo@x.test">', text: '' },
    attachments: [{ part: '2', filename: 'logo.png', contentType: 'image/png', size: 3, inline: true, contentId: '<logo@x.test>' }],
  });
}

export const ACCOUNTS = [account('a1')];
export const FOLDERS = [
  folder('in1', { role: 'inbox', unreadCount: 5, displayName: 'Inbox' }),
  folder('arch1', { role: 'archive', displayName: 'Archive' }),
  folder('trash1', { role: 'trash', displayName: 'Trash' }),
  folder('junk1', { role: 'junk', displayName: 'Junk' }),
  folder('in2', { accountId: 'a2', role: 'inbox', unreadCount: 2, displayName: 'Inbox' }),
];

/** The routes a signed-in page needs, with the given first page for every list request. */
export function mailbox(page: MessageSummary[] = [], folders: Folder[] = FOLDERS): MailRoute[] {
  return [
    route('GET', '/mail/accounts', () => ok(ACCOUNTS)),
    route('GET', '/mail/folders', () => ok(structuredClone(folders))),
    route('GET', '/mail/messages', () => ok({ items: page })),
    route('GET', /^\/mail\/messages\/[^/]+$/, (r) => ok(full(r.path.split('/').pop()!))),
    route('GET', /^\/mail\/threads\//, () => ok({ items: [] })),
    route('POST', '/mail/messages/actions', ok({})),
  ];
}

// ---- the page ----

export type Database = 'fresh' | 'missing' | 'throws' | 'hangs' | IDBFactory;

export interface MailStart {
  threads?: boolean;
  database?: Database;
  /** Entries in the database before the page starts (a fresh database only). */
  stored?: Record<string, unknown>;
}

/** Loads the stores anew with a signed-in token, the given conversation setting and database. */
export async function startMail({ threads = true, database = 'fresh', stored }: MailStart = {}) {
  vi.resetModules();
  localStorage.clear();
  localStorage.setItem('quorvelle.token', 'held-token');
  localStorage.setItem('quorvelle.settings', JSON.stringify({ threads }));
  let factory: IDBFactory | undefined;
  if (database === 'fresh') factory = new IDBFactory();
  else if (database instanceof IDBFactory) factory = database;
  if (database === 'missing') vi.stubGlobal('indexedDB', undefined);
  else if (database === 'throws') {
    vi.stubGlobal('indexedDB', {
      open() {
        throw new DOMException('The user denied permission', 'SecurityError');
      },
    });
  } else if (database === 'hangs') {
    // Held by another page: the open request never settles.
    vi.stubGlobal('indexedDB', { open: () => ({}) });
  } else vi.stubGlobal('indexedDB', factory);

  if (stored !== undefined && factory !== undefined) {
    const { createOfflineCache } = await import('@/stores/mail/cache');
    const earlier = createOfflineCache(() => factory);
    for (const [key, value] of Object.entries(stored)) await earlier.set(key, value);
  }

  const pinia = await import('pinia');
  pinia.setActivePinia(pinia.createPinia());
  const mail = await import('@/stores/mail');
  const { useUiStore } = await import('@/stores/ui');
  const store = mail.useMailStore();
  const ui = useUiStore();
  /** A separate connection to read what the page stored. */
  const peek = factory === undefined ? null : mail.createOfflineCache(() => factory);
  return { store, mail, ui, factory, peek };
}

/** Lets IndexedDB work and answered requests settle. */
export async function settle(rounds = 30): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await new Promise<void>((resolve) => setImmediate(resolve));
}

export function ids(list: readonly { id: string }[]): string[] {
  return list.map((item) => item.id);
}
