// Reading mail: message-list pages with cursors and conversation rows, threads, contacts.
import type { Address, MessagesPage, ThreadInfo } from '../src/api/types';
import { badRequest, notFound } from './http';
import { compareNewestFirst, type ServiceState, type StoredMessage } from './state';

export const PAGE_SIZE = 50;
const MAX_PAGE = 200;
const MAX_PARTICIPANTS = 8;
const HIDDEN_ROLES = new Set(['trash', 'junk']);

export interface ListRequest {
  folder?: string;
  role?: string;
  unread: boolean;
  flagged: boolean;
  q: string;
  cursor?: string;
  limit: number;
  older: boolean;
  deep: boolean;
  threads: boolean;
}

function flag(params: URLSearchParams, key: string): boolean {
  const value = params.get(key);
  return value === '1' || value === 'true';
}

function positiveInt(value: string | null, fallback: number, max: number, key: string): number {
  if (value === null || value === '') return fallback;
  const n = Number(value);
  if (!Number.isInteger(n) || n < 1) throw badRequest(`${key} must be a positive whole number`);
  return Math.min(n, max);
}

export function parseListQuery(params: URLSearchParams): ListRequest {
  const request: ListRequest = {
    unread: flag(params, 'unread'),
    flagged: flag(params, 'flagged'),
    q: (params.get('q') ?? '').trim(),
    limit: positiveInt(params.get('limit'), PAGE_SIZE, MAX_PAGE, 'limit'),
    older: flag(params, 'older'),
    deep: flag(params, 'deep'),
    threads: flag(params, 'threads'),
  };
  const folder = params.get('folder');
  const role = params.get('role');
  const cursor = params.get('cursor');
  if (folder) request.folder = folder;
  if (role) request.role = role;
  if (cursor) request.cursor = cursor;
  return request;
}

interface CursorPosition {
  date: number;
  id: string;
}

function encodeCursor(position: CursorPosition | null): string {
  return Buffer.from(JSON.stringify(position ? [position.date, position.id] : [])).toString('base64url');
}

function decodeCursor(cursor: string): CursorPosition | null {
  try {
    const value = JSON.parse(Buffer.from(cursor, 'base64url').toString('utf8')) as unknown;
    if (Array.isArray(value) && value.length === 0) return null;
    if (Array.isArray(value) && typeof value[0] === 'number' && typeof value[1] === 'string') {
      return { date: value[0], id: value[1] };
    }
  } catch {
    // Fall through to the refusal.
  }
  throw badRequest('The cursor is not valid', 'invalid_cursor');
}

function matcher(q: string, deep: boolean): (m: StoredMessage) => boolean {
  const words = q.toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return () => true;
  return (m) => {
    const haystack = [
      m.subject,
      m.from.name,
      m.from.email,
      ...m.to.map((a) => `${a.name} ${a.email}`),
      deep ? m.text : m.text.slice(0, 200),
    ]
      .join(' ')
      .toLowerCase();
    return words.every((word) => haystack.includes(word));
  };
}

/** The messages a view covers before paging, newest first. */
function viewMessages(state: ServiceState, userId: string, request: ListRequest, includeUnsynced: boolean): StoredMessage[] {
  const folders = state.foldersOf(userId);
  let inScope: (folderId: string) => boolean;
  if (request.folder !== undefined) {
    if (!folders.some((f) => f.id === request.folder)) throw notFound('Folder not found');
    inScope = (id) => id === request.folder;
  } else if (request.role !== undefined) {
    const ids = new Set(folders.filter((f) => f.role === request.role).map((f) => f.id));
    inScope = (id) => ids.has(id);
  } else {
    // All flagged (and a query without a view): everything but Trash and Junk.
    const ids = new Set(folders.filter((f) => !HIDDEN_ROLES.has(f.role)).map((f) => f.id));
    inScope = (id) => ids.has(id);
  }
  const matches = matcher(request.q, request.deep);
  return state
    .messagesOf(userId)
    .filter(
      (m) =>
        inScope(m.folderId) &&
        (includeUnsynced || m.synced) &&
        (!request.unread || !m.seen) &&
        (!request.flagged || m.flagged) &&
        matches(m),
    )
    .sort(compareNewestFirst);
}

interface Row {
  lead: StoredMessage;
  members: StoredMessage[];
}

function threadInfo(members: StoredMessage[]): ThreadInfo {
  const participants: Address[] = [];
  for (const m of members) {
    if (participants.length >= MAX_PARTICIPANTS) break;
    if (!participants.some((p) => p.email.toLowerCase() === m.from.email.toLowerCase())) participants.push({ ...m.from });
  }
  return {
    count: members.length,
    unread: members.filter((m) => !m.seen).length,
    ids: members.map((m) => m.id),
    participants,
  };
}

function toRows(messages: StoredMessage[], threads: boolean): Row[] {
  if (!threads) return messages.map((m) => ({ lead: m, members: [m] }));
  const rows = new Map<string, Row>();
  for (const m of messages) {
    const key = m.threadId || `#${m.id}`;
    const row = rows.get(key);
    if (row) row.members.push(m);
    else rows.set(key, { lead: m, members: [m] });
  }
  return [...rows.values()];
}

/** One page of a view. Messages below the synced window come only with `older` (or a deep search). */
export function listMessages(state: ServiceState, userId: string, request: ListRequest): MessagesPage {
  const fromServer = request.older || request.deep;
  const rows = toRows(viewMessages(state, userId, request, fromServer), request.threads);
  const position = request.cursor === undefined ? null : decodeCursor(request.cursor);
  const after = position === null ? rows : rows.filter((row) => compareNewestFirst(row.lead, position) > 0);
  const page = after.slice(0, request.limit);
  const rest = after.slice(request.limit);

  if (request.older) {
    for (const row of page) for (const m of row.members) m.synced = true;
  }

  const result: MessagesPage = {
    items: page.map((row) => state.summary(row.lead, request.threads ? threadInfo(row.members) : undefined)),
  };
  const last = page.at(-1)?.lead ?? position;
  if (rest.length > 0) {
    result.nextCursor = encodeCursor(last);
    if (rest.some((row) => row.members.some((m) => !m.synced))) result.more = 'server';
  } else if (!fromServer) {
    const onServer = viewMessages(state, userId, request, true).some(
      (m) => !m.synced && (last === null || compareNewestFirst(m, last) > 0),
    );
    if (onServer) {
      result.nextCursor = encodeCursor(last);
      result.more = 'server';
    }
  }
  return result;
}

export function threadMessages(
  state: ServiceState,
  userId: string,
  threadId: string,
  includeTrash: boolean,
): StoredMessage[] {
  const roles = new Map(state.foldersOf(userId).map((f) => [f.id, f.role]));
  const members = state.messagesOf(userId).filter((m) => m.threadId === threadId);
  if (members.length === 0) throw notFound('Conversation not found');
  return members
    .filter((m) => includeTrash || !HIDDEN_ROLES.has(roles.get(m.folderId) ?? ''))
    .sort((a, b) => compareNewestFirst(b, a));
}

/** People the user wrote with, most frequent first, matched on name or address. */
export function contacts(state: ServiceState, userId: string, q: string, limit: number): Address[] {
  const own = new Set(state.accountsOf(userId).map((a) => a.email.toLowerCase()));
  const seen = new Map<string, { address: Address; count: number }>();
  for (const m of state.messagesOf(userId)) {
    for (const address of [m.from, ...m.to, ...m.cc]) {
      const key = address.email.toLowerCase();
      if (own.has(key)) continue;
      const entry = seen.get(key);
      if (entry) {
        entry.count += 1;
        if (!entry.address.name && address.name) entry.address.name = address.name;
      } else {
        seen.set(key, { address: { name: address.name, email: address.email }, count: 1 });
      }
    }
  }
  const needle = q.trim().toLowerCase();
  return [...seen.values()]
    .filter(({ address }) => !needle || `${address.name} ${address.email}`.toLowerCase().includes(needle))
    .sort((a, b) => b.count - a.count || a.address.email.localeCompare(b.address.email))
    .slice(0, limit)
    .map(({ address }) => address);
}

export function parseLimit(value: string | null, fallback: number, max: number): number {
  return positiveInt(value, fallback, max, 'limit');
}
