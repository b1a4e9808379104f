// The one state the mail store's modules share: the observable fields, the
// derived values, the private bookkeeping and the operations that call across
// modules (filled in when the store is composed).
import { computed, ref, shallowRef, type ComputedRef, type Ref, type ShallowRef } from 'vue';
import type { Account, Folder, Message, MessageAction, MessagesPage, MessageSummary } from '@/api';
import type { OfflineCache } from './cache';
import { createListWrites, type ListWrites } from './listWrites';
import { ALL_INBOXES, selectionKey, type Selection } from './selection';

export const PAGE_SIZE = 50;
export const BODY_MEMORY_LIMIT = 60;
/** The most the held bodies' texts take together, in bytes (two a character, as the engine holds most text). */
export const BODY_MEMORY_BYTES = 48 * 1024 * 1024;
export const SEARCH_DELAY_MS = 200;
export const PARTIAL_RELOAD_DELAY_MS = 800;

export interface JournalEntry {
  seen: boolean;
  revision: number;
}

export interface ReadSnapshot {
  revision: number;
  pending: ReadonlySet<string>;
}

export type ChangeRecord = Map<string, { previous: boolean; revision: number }>;

export interface CountAdjustment {
  folder: Folder;
  amount: number;
}

/** The operations one module calls on another. */
export interface MailOperations {
  loadAccounts(): Promise<void>;
  reload(): Promise<void>;
  open(id: string | null): Promise<void>;
  act(ids: string[], action: MessageAction, folderId?: string): Promise<void>;
}

export interface MailState {
  accounts: Ref<Account[]>;
  folders: Ref<Folder[]>;
  loaded: Ref<boolean>;
  offline: Ref<boolean>;
  selection: Ref<Selection>;
  unreadOnly: Ref<boolean>;
  search: Ref<string>;
  items: ShallowRef<MessageSummary[]>;
  cursor: Ref<string>;
  loading: Ref<boolean>;
  exhausted: Ref<boolean>;
  serverMore: Ref<boolean>;
  loadingOlder: Ref<boolean>;
  deepSearching: Ref<boolean>;
  listError: Ref<string | null>;
  /** The list's load has waited past `WAITING_MS` for its first answer. */
  waiting: Ref<boolean>;
  selectedId: Ref<string | null>;
  openMessage: ShallowRef<Message | null>;
  openThread: ShallowRef<Message[]>;
  openLoading: Ref<boolean>;
  openError: Ref<string | null>;
}

export interface MailDerived {
  threadsOn: ComputedRef<boolean>;
  folderById: ComputedRef<Map<string, Folder>>;
  accountById: ComputedRef<Map<string, Account>>;
  foldersByAccount: ComputedRef<Map<string, Folder[]>>;
  inboxUnread: ComputedRef<number>;
  currentFolder: ComputedRef<Folder | null>;
  currentTitle: ComputedRef<string>;
  currentUnread: ComputedRef<number>;
  selectedIndex: ComputedRef<number>;
  anySyncing: ComputedRef<boolean>;
}

export interface MailPrivate {
  /** Insertion order is Map order; re-setting an id keeps its place. */
  bodyMemory: Map<string, Message>;
  /** Per message id held in `bodyMemory`, its inline pictures by content id (see parts.ts). */
  partMemory: Map<string, Map<string, Blob>>;
  /** Per message id, the pictures on their way. */
  partFetches: Map<string, { pending: Set<string>; arrival: Promise<ReadonlyMap<string, Blob>> }>;
  /** Messages let go of while their pictures were on their way: those are not kept when they come. */
  forgottenParts: Set<string>;
  sessionGeneration: number;
  listGeneration: number;
  openGeneration: number;
  searchTimer: ReturnType<typeof setTimeout> | undefined;
  readStateJournal: Map<string, JournalEntry>;
  readRevision: number;
  pendingReads: Map<string, number>;
  partialReloadTimer: ReturnType<typeof setTimeout> | undefined;
  /** The list cache key of the view the shown rows belong to; a failed load never leaves another view's rows. */
  shownListKey: string;
  /** Per message id, the full-message fetches in flight; each learns when the message was removed meanwhile. */
  bodyFetches: Map<string, Set<BodyFetch>>;
  /** Answers a start asked for before the mail page loaded, each taken by the first load that wants it. */
  ahead: AskedAhead;
  /** The shown list's writes to the offline copy, coalesced. */
  listWrites: ListWrites;
  /** What the page shows that its last exchange with the service failed for (see `exchanged`). */
  failing: Set<Exchange>;
  waitingTimer: ReturnType<typeof setTimeout> | undefined;
}

/**
 * The exchanges whose outcome the offline mark follows: the mailboxes, the
 * list of the view, the open message, and the browser's own view of the network.
 */
export type Exchange = 'mailboxes' | 'list' | 'message' | 'network';

export interface AskedAhead {
  mailboxes?: { answer: Promise<[Account[], Folder[]]>; at: number };
  list?: { query: string; answer: Promise<MessagesPage>; at: number };
}

export interface BodyFetch {
  removed: boolean;
}

export interface MailContext {
  state: MailState;
  derived: MailDerived;
  priv: MailPrivate;
  cache: OfflineCache;
  ops: MailOperations;
}

function browserOffline(): boolean {
  return typeof navigator !== 'undefined' && navigator.onLine === false;
}

function notReady(): never {
  throw new Error('mail store operations are not composed yet');
}

export function createMailContext(cache: OfflineCache, threadsSetting: () => boolean | undefined): MailContext {
  const state: MailState = {
    accounts: ref<Account[]>([]),
    folders: ref<Folder[]>([]),
    loaded: ref(false),
    offline: ref(browserOffline()),
    selection: ref<Selection>({ ...ALL_INBOXES }),
    unreadOnly: ref(false),
    search: ref(''),
    items: shallowRef<MessageSummary[]>([]),
    cursor: ref(''),
    loading: ref(false),
    exhausted: ref(false),
    serverMore: ref(false),
    loadingOlder: ref(false),
    deepSearching: ref(false),
    listError: ref<string | null>(null),
    waiting: ref(false),
    selectedId: ref<string | null>(null),
    openMessage: shallowRef<Message | null>(null),
    openThread: shallowRef<Message[]>([]),
    openLoading: ref(false),
    openError: ref<string | null>(null),
  };

  const folderById = computed(() => new Map(state.folders.value.map((folder) => [folder.id, folder])));
  const accountById = computed(() => new Map(state.accounts.value.map((account) => [account.id, account])));
  const foldersByAccount = computed(() => {
    const byAccount = new Map<string, Folder[]>();
    for (const folder of state.folders.value) {
      const list = byAccount.get(folder.accountId);
      if (list) list.push(folder);
      else byAccount.set(folder.accountId, [folder]);
    }
    return byAccount;
  });
  const inboxUnread = computed(() =>
    state.folders.value.reduce((sum, folder) => (folder.role === 'inbox' ? sum + folder.unreadCount : sum), 0),
  );
  const currentFolder = computed(() => {
    const selection = state.selection.value;
    return selection.kind === 'folder' ? (folderById.value.get(selection.folderId) ?? null) : null;
  });
  const currentTitle = computed(() => {
    const selection = state.selection.value;
    return selection.kind === 'unified' ? selection.role : (currentFolder.value?.displayName ?? '');
  });
  const currentUnread = computed(() => {
    const selection = state.selection.value;
    if (selection.kind === 'unified') return selection.role === 'inbox' ? inboxUnread.value : 0;
    return currentFolder.value?.unreadCount ?? 0;
  });
  const selectedIndex = computed(() => {
    const id = state.selectedId.value;
    return id === null ? -1 : state.items.value.findIndex((row) => row.id === id);
  });
  const anySyncing = computed(() =>
    state.accounts.value.some((account) => account.syncStatus === 'syncing' || account.syncStatus === 'pending'),
  );

  return {
    state,
    derived: {
      threadsOn: computed(() => threadsSetting() !== false),
      folderById,
      accountById,
      foldersByAccount,
      inboxUnread,
      currentFolder,
      currentTitle,
      currentUnread,
      selectedIndex,
      anySyncing,
    },
    priv: {
      bodyMemory: new Map(),
      partMemory: new Map(),
      partFetches: new Map(),
      forgottenParts: new Set(),
      sessionGeneration: 0,
      listGeneration: 0,
      openGeneration: 0,
      searchTimer: undefined,
      readStateJournal: new Map(),
      readRevision: 0,
      pendingReads: new Map(),
      partialReloadTimer: undefined,
      shownListKey: '',
      bodyFetches: new Map(),
      ahead: {},
      listWrites: createListWrites(cache),
      failing: new Set<Exchange>(browserOffline() ? ['network'] : []),
      waitingTimer: undefined,
    },
    cache,
    ops: { loadAccounts: notReady, reload: notReady, open: notReady, act: notReady },
  };
}

// ---- small helpers every module uses ----

/**
 * The offline mark is the truth: it shows exactly while the last exchange of
 * any kind the page shows failed. Each kind clears only its own failure, so a
 * mailbox answer that comes after a failed list answer leaves the mark on.
 */
export function exchanged(ctx: MailContext, kind: Exchange, ok: boolean): void {
  const { failing } = ctx.priv;
  if (ok) {
    failing.delete(kind);
    // An answer came, so the network the browser doubted carries it.
    failing.delete('network');
  } else failing.add(kind);
  ctx.state.offline.value = failing.size > 0;
}

/** A plain view is neither unread-only nor searched; only plain views touch the list cache. */
export function isPlainView(ctx: MailContext): boolean {
  return !ctx.state.unreadOnly.value && ctx.state.search.value.trim() === '';
}

export function listCacheKey(ctx: MailContext): string {
  return `list:${selectionKey(ctx.state.selection.value)}:${ctx.derived.threadsOn.value ? 't' : 'm'}`;
}

/** Unread counts of conversations are corrected as a whole only in unsearched folder and all-inboxes views. */
export function countsWholeConversations(ctx: MailContext): boolean {
  const selection = ctx.state.selection.value;
  return ctx.state.search.value.trim() === '' && (selection.kind === 'folder' || selection.role === 'inbox');
}

function timeOf(row: MessageSummary): number {
  const time = Date.parse(row.date);
  return Number.isNaN(time) ? 0 : time;
}

/** Newest first; rows of equal date keep their order (the sort is stable). */
export function sortByDate<T extends MessageSummary>(rows: T[]): T[] {
  return rows
    .map((row) => ({ row, time: timeOf(row) }))
    .sort((a, b) => b.time - a.time)
    .map((entry) => entry.row);
}

export function dateTime(row: MessageSummary): number {
  return timeOf(row);
}

/** A set of ids, or a map keyed by them. */
export type IdLookup = Pick<ReadonlySet<string>, 'has' | 'size'>;

/**
 * Positions (ascending) of the rows whose own id or conversation holds one of
 * the ids: one pass of set look-ups, so a change touches only those rows.
 */
export function rowsHolding(rows: readonly MessageSummary[], ids: IdLookup): number[] {
  const positions: number[] = [];
  if (ids.size === 0) return positions;
  for (let i = 0; i < rows.length; i += 1) {
    const row = rows[i]!;
    if (ids.has(row.id)) {
      positions.push(i);
      continue;
    }
    const members = row.thread?.ids;
    if (members === undefined) continue;
    for (let k = 0; k < members.length; k += 1) {
      const member = members[k]!;
      // A conversation lists its own row's id too; that one was looked up already.
      if (member !== row.id && ids.has(member)) {
        positions.push(i);
        break;
      }
    }
  }
  return positions;
}

function replaceRows(ctx: MailContext, next: (MessageSummary | null)[], removed: boolean): void {
  ctx.state.items.value = removed ? next.filter((row): row is MessageSummary => row !== null) : (next as MessageSummary[]);
}

/**
 * Applies `change` to every list row: the row returned takes the old row's
 * place, null removes it. The list is replaced only when some row changed.
 */
export function mapRows(ctx: MailContext, change: (row: MessageSummary) => MessageSummary | null): void {
  const rows = ctx.state.items.value;
  let next: (MessageSummary | null)[] | null = null;
  let removed = false;
  for (let i = 0; i < rows.length; i += 1) {
    const row = rows[i]!;
    const result = change(row);
    if (result === row) continue;
    next ??= rows.slice();
    next[i] = result;
    if (result === null) removed = true;
  }
  if (next !== null) replaceRows(ctx, next, removed);
}

/** The same, visiting only the rows at the given positions (from `rowsHolding`). */
export function mapRowsAt(
  ctx: MailContext,
  positions: readonly number[],
  change: (row: MessageSummary) => MessageSummary | null,
): void {
  const rows = ctx.state.items.value;
  let next: (MessageSummary | null)[] | null = null;
  let removed = false;
  for (const position of positions) {
    const row = rows[position];
    if (row === undefined) continue;
    const result = change(row);
    if (result === row) continue;
    next ??= rows.slice();
    next[position] = result;
    if (result === null) removed = true;
  }
  if (next !== null) replaceRows(ctx, next, removed);
}

/** The same for the open conversation. */
export function mapThread(ctx: MailContext, change: (message: Message) => Message | null): void {
  const messages = ctx.state.openThread.value;
  let next: (Message | null)[] | null = null;
  let removed = false;
  for (let i = 0; i < messages.length; i += 1) {
    const message = messages[i]!;
    const result = change(message);
    if (result === message) continue;
    next ??= messages.slice();
    next[i] = result;
    if (result === null) removed = true;
  }
  if (next === null) return;
  ctx.state.openThread.value = removed ? next.filter((message): message is Message => message !== null) : (next as Message[]);
}

/** The first row with the id. */
export function rowById(rows: readonly MessageSummary[], id: string): MessageSummary | undefined {
  for (let i = 0; i < rows.length; i += 1) if (rows[i]!.id === id) return rows[i];
  return undefined;
}

/** The ids of `ids` that some row already has as its own, in one pass. */
export function listedIds(rows: readonly MessageSummary[], ids: ReadonlySet<string>): Set<string> {
  const listed = new Set<string>();
  if (ids.size === 0) return listed;
  for (let i = 0; i < rows.length; i += 1) if (ids.has(rows[i]!.id)) listed.add(rows[i]!.id);
  return listed;
}

/** The first copy of a message: list rows, then the open conversation, the open message, the memory. */
export function findMessage(ctx: MailContext, id: string): MessageSummary | undefined {
  return rowById(ctx.state.items.value, id) ?? findOutsideList(ctx, id);
}

function findOutsideList(ctx: MailContext, id: string): MessageSummary | undefined {
  const inThread = ctx.state.openThread.value.find((message) => message.id === id);
  if (inThread) return inThread;
  const open = ctx.state.openMessage.value;
  if (open !== null && open.id === id) return open;
  return ctx.priv.bodyMemory.get(id);
}

/**
 * `findMessage` for many ids at once. The list copies are looked for only at
 * `positions` when given (rows that hold the ids, from `rowsHolding` on the
 * current list), else in one pass over the list; then the other copies.
 */
export function findMessages(ctx: MailContext, ids: Iterable<string>, positions?: readonly number[]): Map<string, MessageSummary> {
  const found = new Map<string, MessageSummary>();
  const wanted = new Set(ids);
  if (wanted.size === 0) return found;
  const rows = ctx.state.items.value;
  const visit = (row: MessageSummary) => {
    if (wanted.has(row.id) && !found.has(row.id)) found.set(row.id, row);
  };
  if (positions === undefined) for (const row of rows) visit(row);
  else for (const position of positions) visit(rows[position]!);
  // The list has been searched already: a row whose own id is wanted is among the positions.
  for (const id of wanted) {
    if (found.has(id)) continue;
    const copy = findOutsideList(ctx, id);
    if (copy !== undefined) found.set(id, copy);
  }
  return found;
}

export function folderRole(ctx: MailContext, folderId: string): string {
  return ctx.derived.folderById.value.get(folderId)?.role ?? '';
}

export function adjustFolderUnread(ctx: MailContext, folderId: string, delta: number): void {
  const folder = ctx.derived.folderById.value.get(folderId);
  if (folder === undefined) return;
  folder.unreadCount = Math.max(0, folder.unreadCount + delta);
}

/** What a full message's body texts take, in bytes. */
export function bodyBytes(message: Message): number {
  return 2 * ((message.body?.html?.length ?? 0) + (message.body?.text?.length ?? 0));
}

/**
 * Holds a full message, letting go of the longest-held ones beyond the count
 * or the bytes the memory keeps; the message just held stays, however large.
 */
export function rememberBody(ctx: MailContext, message: Message): void {
  const memory = ctx.priv.bodyMemory;
  memory.set(message.id, message);
  let bytes = 0;
  for (const held of memory.values()) bytes += bodyBytes(held);
  const over = () => memory.size > BODY_MEMORY_LIMIT || (bytes > BODY_MEMORY_BYTES && memory.size > 1);
  // Longest held first; over the bytes alone, the message just held is passed over.
  for (const [id, held] of [...memory]) {
    if (!over()) break;
    if (id === message.id && memory.size <= BODY_MEMORY_LIMIT) continue;
    memory.delete(id);
    bytes -= bodyBytes(held);
    forgetPictures(ctx, id);
  }
}

/** A message's pictures go with its body; a fetch of them in flight will not keep them. */
export function forgetPictures(ctx: MailContext, id: string): void {
  ctx.priv.partMemory.delete(id);
  if (ctx.priv.partFetches.has(id)) ctx.priv.forgottenParts.add(id);
}

/** How many full messages the memory keeps and the length of their bodies' texts, for the benchmarks. */
export function heldInMemory(ctx: MailContext): { bodies: number; bodyChars: number; pictures: number; pictureBytes: number } {
  let bodyChars = 0;
  for (const message of ctx.priv.bodyMemory.values()) {
    bodyChars += (message.body?.html?.length ?? 0) + (message.body?.text?.length ?? 0);
  }
  let pictures = 0;
  let pictureBytes = 0;
  for (const parts of ctx.priv.partMemory.values()) {
    pictures += parts.size;
    for (const blob of parts.values()) pictureBytes += blob.size;
  }
  return { bodies: ctx.priv.bodyMemory.size, bodyChars, pictures, pictureBytes };
}

/** Whether two lists of plain records hold the same values in the same order. */
export function sameRecords(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && JSON.stringify(a) === JSON.stringify(b);
}

/**
 * `next`, with each row equal to the shown row of the same id replaced by the
 * shown object; the shown list itself when nothing changed at all.
 */
export function keepEqualRows(shown: readonly MessageSummary[], next: MessageSummary[]): MessageSummary[] {
  if (shown.length === 0) return next;
  const byId = new Map<string, { row: MessageSummary; text: string | null }>();
  for (const row of shown) byId.set(row.id, { row, text: null });
  let unchanged = shown.length === next.length;
  const kept = next.map((row, i) => {
    const old = byId.get(row.id);
    if (old === undefined) {
      unchanged = false;
      return row;
    }
    old.text ??= JSON.stringify(old.row);
    if (old.text !== JSON.stringify(row)) {
      unchanged = false;
      return row;
    }
    if (shown[i] !== old.row) unchanged = false;
    return old.row;
  });
  return unchanged ? (shown as MessageSummary[]) : kept;
}

/**
 * Has the shown list of a plain view written to its cache entry, coalesced
 * with the changes that follow. Right after a change of
 * view the previous view's rows are still shown: they are never written under
 * the new view's key.
 */
export function cacheShownList(ctx: MailContext): void {
  const key = listCacheKey(ctx);
  if (!isPlainView(ctx) || ctx.priv.shownListKey !== key) return;
  ctx.priv.listWrites.schedule(key, ctx.state.items.value);
}

/**
 * Drops deleted or moved messages from memory; a fetch of one still in flight
 * will not put it back.
 */
export function forgetBodies(ctx: MailContext, ids: Iterable<string>): void {
  for (const id of ids) {
    ctx.priv.bodyMemory.delete(id);
    forgetPictures(ctx, id);
    for (const fetch of ctx.priv.bodyFetches.get(id) ?? []) fetch.removed = true;
  }
}
