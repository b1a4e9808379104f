// Loads of the mail store: mailboxes and folders, the list of the current view
// with its paging and search, and the open message with its conversation.
// Generation counters drop every answer that arrives after the user moved on.
import { readAccounts, readFolders } from '@/api/records';
import { accountsApi, ApiError, mailApi, type Account, type Folder, type Message, type MessageQuery, type MessagesPage, type MessageSummary } from '@/api';
import { toRaw } from 'vue';
import {
  findMessage,
  keepEqualRows,
  sameRecords,
  folderRole,
  isPlainView,
  listCacheKey,
  PAGE_SIZE,
  rememberBody,
  listedIds,
  SEARCH_DELAY_MS,
  sortByDate,
  exchanged,
  type BodyFetch,
  type MailContext,
  type ReadSnapshot,
} from './context';
import { heldParts, storedPictures } from './parts';
import { mergeLocalState, mergeLocalStates, readSnapshot } from './readState';
import { whenIdle } from './idle';
import { selectionKey, type Selection } from './selection';
import { markStart } from '@/app/startMarks';
import { bodyAhead } from '@/mail/bodyAhead';
import { afterShown } from '@/mail/shown';
import { markOpen } from '@/reader/openMarks';
import { clearStartRows } from '@/app/startRows';
import { errorText } from '@/lib/errors';
import { browserStorage } from '@/lib/storage';

export const SESSION_CHANGED = 'Session changed';

/** The query of the current view, built anew for every request. */
export function listQuery(ctx: MailContext): MessageQuery {
  const { selection, unreadOnly, search } = ctx.state;
  const view = selection.value;
  const text = search.value.trim();
  return {
    folder: view.kind === 'folder' ? view.folderId : undefined,
    role: view.kind === 'unified' && view.role === 'inbox' ? 'inbox' : undefined,
    flagged: view.kind === 'unified' && view.role === 'flagged' ? true : undefined,
    unread: unreadOnly.value ? true : undefined,
    q: text === '' ? undefined : text,
    limit: PAGE_SIZE,
    threads: ctx.derived.threadsOn.value ? true : undefined,
  };
}

/** How long an answer asked for ahead stands in for asking anew. */
export const ASKED_AHEAD_MS = 10_000;

/**
 * A start with a stored session wants the mailboxes and the start view's
 * first page from the service whatever the stored copy shows: they are asked
 * for now, beside who is signed in, not once the mail page has mounted.
 */
export function askAhead(ctx: MailContext): void {
  const at = Date.now();
  const mailboxes = Promise.all([accountsApi.list(), mailApi.folders()]);
  mailboxes.catch(() => undefined);
  ctx.priv.ahead.mailboxes = { answer: mailboxes, at };
  if (!isPlainView(ctx)) return;
  const query = listQuery(ctx);
  const list = mailApi.messages(query);
  list.catch(() => undefined);
  ctx.priv.ahead.list = { query: JSON.stringify(query), answer: list, at };
}

function takeAheadMailboxes(ctx: MailContext): Promise<[Account[], Folder[]]> | undefined {
  const ahead = ctx.priv.ahead.mailboxes;
  ctx.priv.ahead.mailboxes = undefined;
  return ahead !== undefined && Date.now() - ahead.at <= ASKED_AHEAD_MS ? ahead.answer : undefined;
}

function takeAheadList(ctx: MailContext, query: MessageQuery): Promise<MessagesPage> | undefined {
  const ahead = ctx.priv.ahead.list;
  ctx.priv.ahead.list = undefined;
  // Only the very query asked for: another view, filter or search asks anew.
  return ahead !== undefined && ahead.query === JSON.stringify(query) && Date.now() - ahead.at <= ASKED_AHEAD_MS
    ? ahead.answer
    : undefined;
}

/**
 * Mailboxes and folders from the service. On the first load the stored copy
 * shows first, and when there is one the load is done with it: the service's
 * answer replaces it when it comes (or marks the store offline), so nothing
 * that waits for the mailboxes waits for the network on a start.
 */
export async function loadAccounts(ctx: MailContext): Promise<void> {
  const { state, priv, cache } = ctx;
  const session = priv.sessionGeneration;
  // Asked for before the stored copy is read (or at the start already), so the two overlap.
  const answer = takeAheadMailboxes(ctx) ?? Promise.all([accountsApi.list(), mailApi.folders()]);
  answer.catch(() => undefined);
  const refresh = async (): Promise<void> => {
    try {
      const [accounts, folders] = await answer;
      if (session !== priv.sessionGeneration) return;
      // An answer equal to what is shown (a start from the stored copy) changes nothing on screen.
      if (!sameRecords(toRaw(state.accounts.value), accounts)) state.accounts.value = accounts;
      if (!sameRecords(toRaw(state.folders.value), folders)) state.folders.value = folders;
      state.loaded.value = true;
      exchanged(ctx, 'mailboxes', true);
      void cache.set('accounts', accounts);
      void cache.set('folders', folders);
    } catch (error) {
      if (session !== priv.sessionGeneration) return;
      if (!state.loaded.value) throw error;
      exchanged(ctx, 'mailboxes', false);
    }
  };
  if (!state.loaded.value) {
    const [storedAccounts, storedFolders] = await Promise.all([cache.get<unknown>('accounts'), cache.get<unknown>('folders')]);
    if (session !== priv.sessionGeneration) return;
    // Read as the service's answers are: a copy an older build stored may hold a record this one cannot show.
    const accounts = storedRecords(readAccounts, storedAccounts);
    const folders = storedRecords(readFolders, storedFolders);
    // The service may have answered meanwhile; its copy wins.
    if (!state.loaded.value && accounts !== undefined && accounts.length > 0 && folders !== undefined) {
      state.accounts.value = accounts;
      state.folders.value = folders;
      state.loaded.value = true;
      void refresh();
      return;
    }
  }
  await refresh();
}

/** The records of a stored list, read; undefined for nothing stored or no list. */
function storedRecords<T>(read: (value: unknown) => T[], value: unknown): T[] | undefined {
  if (value === undefined) return undefined;
  try {
    return read(value);
  } catch {
    return undefined;
  }
}

function mergeRows(ctx: MailContext, rows: MessageSummary[], snapshot: ReadSnapshot): MessageSummary[] {
  return mergeLocalStates(ctx, rows, snapshot);
}

function applyPaging(ctx: MailContext, page: MessagesPage): void {
  ctx.state.cursor.value = page.nextCursor ?? '';
  ctx.state.serverMore.value = page.more === 'server';
  ctx.state.exhausted.value = (page.nextCursor ?? '') === '';
}

export async function reload(ctx: MailContext): Promise<void> {
  const { state, priv, cache } = ctx;
  const generation = ++priv.listGeneration;
  const latest = () => generation === priv.listGeneration;
  const snapshot = readSnapshot(ctx);
  state.loading.value = true;
  state.listError.value = null;
  waitFor(ctx, latest);
  state.exhausted.value = false;
  state.serverMore.value = false;
  state.cursor.value = '';
  state.loadingOlder.value = false;
  state.deepSearching.value = false;

  const plainView = isPlainView(ctx);
  const key = listCacheKey(ctx);
  const query = listQuery(ctx);
  let cached: MessageSummary[] | undefined;
  // Asked for at once (or at the start already); the stored page is read while the service works on it.
  const answer = takeAheadList(ctx, query) ?? mailApi.messages(query);
  answer.catch(() => undefined);
  try {
    if (plainView) {
      const stored = await cache.get<MessageSummary[]>(key);
      if (!latest()) return;
      if (Array.isArray(stored) && stored.length > 0) {
        cached = stored;
        // Another view's rows never stand for this one's while its answer is on its way.
        if (state.items.value.length === 0 || priv.shownListKey !== key) {
          state.items.value = stored;
          priv.shownListKey = key;
          markStart('storedRows');
        }
      }
    }
    if (priv.shownListKey !== key && state.items.value.length > 0) {
      // Rows of no view: nothing is written from them, and a failure finds none of this view's.
      state.items.value = [];
      priv.shownListKey = '';
    }
    const page = await answer;
    if (!latest()) return;
    const merged = mergeRows(ctx, page.items, snapshot);
    // Rows equal to the shown ones of this view keep their objects, so only changed rows render again.
    state.items.value = priv.shownListKey === key ? keepEqualRows(state.items.value, merged) : merged;
    priv.shownListKey = key;
    applyPaging(ctx, page);
    exchanged(ctx, 'list', true);
    // A fresh page is stored at once; it also replaces rows of this view still due.
    if (plainView) {
      priv.listWrites.schedule(key, state.items.value);
      void priv.listWrites.flush();
    }
    if (query.q !== undefined) void deepSearch(ctx, generation, query);
  } catch (error) {
    if (!latest()) return;
    const rowsOfThisView = state.items.value.length > 0 && priv.shownListKey === key;
    if (rowsOfThisView) {
      exchanged(ctx, 'list', false);
    } else if (cached !== undefined) {
      // The rows shown were another view's: this view's stored page replaces them.
      state.items.value = cached;
      priv.shownListKey = key;
      exchanged(ctx, 'list', false);
    } else {
      // Nothing held for this view: the pane says the load failed, never that the view is empty.
      state.items.value = [];
      priv.shownListKey = '';
      state.listError.value = errorText(error);
      exchanged(ctx, 'list', !unreachable(error));
    }
  } finally {
    if (latest()) {
      state.loading.value = false;
      stopWaiting(ctx);
    }
  }
}

/** How long a list's load runs without its first answer before the pane says it is waiting for the service. */
export const WAITING_MS = 4000;

/** Mail requests have no time-out; past `WAITING_MS` the pane says it is still waiting. */
function waitFor(ctx: MailContext, latest: () => boolean): void {
  stopWaiting(ctx);
  ctx.priv.waitingTimer = setTimeout(() => {
    ctx.priv.waitingTimer = undefined;
    if (latest() && ctx.state.loading.value) ctx.state.waiting.value = true;
  }, WAITING_MS);
}

function stopWaiting(ctx: MailContext): void {
  clearTimeout(ctx.priv.waitingTimer);
  ctx.priv.waitingTimer = undefined;
  ctx.state.waiting.value = false;
}

/** The mail server's pass of a search: rows the first answer lacked, merged in by date. */
async function deepSearch(ctx: MailContext, generation: number, query: MessageQuery): Promise<void> {
  const { state, priv } = ctx;
  state.deepSearching.value = true;
  try {
    const page = await mailApi.messages({ ...query, deep: true });
    if (generation !== priv.listGeneration) return;
    const listed = listedIds(state.items.value, new Set(page.items.map((row) => row.id)));
    const extra = page.items.filter((row) => !listed.has(row.id));
    if (extra.length > 0) state.items.value = sortByDate([...state.items.value, ...extra]);
  } catch {
    // The first page already shows; the deeper pass is a bonus.
  } finally {
    if (generation === priv.listGeneration) state.deepSearching.value = false;
  }
}

export async function loadMore(ctx: MailContext): Promise<void> {
  const { state, priv } = ctx;
  if (state.loading.value || state.exhausted.value || state.cursor.value === '') return;
  const generation = priv.listGeneration;
  const latest = () => generation === priv.listGeneration;
  const snapshot = readSnapshot(ctx);
  const older = state.serverMore.value;
  state.loading.value = true;
  state.loadingOlder.value = older;
  try {
    const page = await mailApi.messages({ ...listQuery(ctx), cursor: state.cursor.value, older: older ? true : undefined });
    if (!latest()) return;
    const idle = whenIdle();
    if (idle !== null) {
      await idle;
      if (!latest()) return;
    }
    const listed = listedIds(state.items.value, new Set(page.items.map((row) => row.id)));
    const added = mergeRows(ctx, page.items, snapshot).filter((row) => !listed.has(row.id));
    if (added.length > 0) state.items.value = [...state.items.value, ...added];
    applyPaging(ctx, page);
  } catch (error) {
    // A page asked for by a view the user has left is nobody's concern any more.
    if (latest()) throw error;
  } finally {
    if (latest()) {
      state.loading.value = false;
      state.loadingOlder.value = false;
    }
  }
}

export function select(ctx: MailContext, selection: Selection): void {
  const { state, priv } = ctx;
  if (
    selectionKey(selection) === selectionKey(state.selection.value) &&
    state.loaded.value &&
    state.items.value.length > 0
  ) {
    return;
  }
  state.selection.value = selection.kind === 'folder' ? { kind: 'folder', folderId: selection.folderId } : { kind: 'unified', role: selection.role };
  priv.openGeneration += 1;
  state.selectedId.value = null;
  state.openMessage.value = null;
  state.openThread.value = [];
  state.openLoading.value = false;
  state.openError.value = null;
  void ctx.ops.reload();
}

export function setUnreadOnly(ctx: MailContext, value: boolean): void {
  ctx.state.unreadOnly.value = value;
  void ctx.ops.reload();
}

export function setSearch(ctx: MailContext, text: string): void {
  ctx.state.search.value = text;
  clearTimeout(ctx.priv.searchTimer);
  ctx.priv.searchTimer = setTimeout(() => {
    ctx.priv.searchTimer = undefined;
    void ctx.ops.reload();
  }, SEARCH_DELAY_MS);
}

/** Whether a failure means the service could not be reached (or could not answer), so a stored copy may stand in. */
function unreachable(error: unknown): boolean {
  return !(error instanceof ApiError) || error.status === 0 || error.status === 429 || error.status >= 500;
}

/** How long a fetched body waits for its pictures before it is shown without the ones still on their way. */
export const PICTURES_WAIT_MS = 2000;

function settledWithin(work: Promise<unknown> | null, ms: number): Promise<unknown> {
  if (work === null) return Promise.resolve();
  let timer: ReturnType<typeof setTimeout> | undefined;
  return Promise.race([work, new Promise((resolve) => (timer = setTimeout(resolve, ms)))]).finally(() => clearTimeout(timer));
}

/**
 * The full message `id`, from the memory, else the service, else the offline
 * copy; with its pictures, waited for up to `PICTURES_WAIT_MS`. `ahead` gets a
 * body from the service as soon as it came, while its pictures are on their way.
 */
export async function loadFull(ctx: MailContext, id: string, ahead?: (message: Message) => void): Promise<Message> {
  const { priv, cache } = ctx;
  const session = priv.sessionGeneration;
  const snapshot = readSnapshot(ctx);
  const held = priv.bodyMemory.get(id);
  if (held !== undefined) return held;
  let fetched = false;
  const fetch: BodyFetch = { removed: false };
  const fetches = priv.bodyFetches.get(id) ?? new Set<BodyFetch>();
  priv.bodyFetches.set(id, fetches.add(fetch));
  const asked = mailApi.message(id);
  const pictures = storedPictures(ctx, id);
  try {
    const answer = await asked;
    fetched = true;
    if (session !== priv.sessionGeneration) throw new Error(SESSION_CHANGED);
    exchanged(ctx, 'message', true);
    const message = mergeLocalState(ctx, answer, snapshot);
    // Deleted or moved while it came: kept neither in memory nor for offline use.
    if (!fetch.removed) {
      rememberBody(ctx, message);
      // Its pictures come with it, so that it is shown once and whole; one that is slow is shown when it comes.
      const arrival = heldParts(ctx, message, pictures).arrival;
      void cache.putBody(id, message);
      if (arrival !== null) ahead?.(message);
      await settledWithin(arrival, PICTURES_WAIT_MS);
      if (session !== priv.sessionGeneration) throw new Error(SESSION_CHANGED);
    }
    return message;
  } catch (error) {
    if (session !== priv.sessionGeneration) throw fetched ? new Error(SESSION_CHANGED) : error;
    if (!unreachable(error)) throw error;
    const stored = await cache.getBody<Message>(id);
    if (session !== priv.sessionGeneration) throw error;
    if (stored === undefined) throw error;
    exchanged(ctx, 'message', false);
    const message = mergeLocalState(ctx, stored, snapshot);
    await settledWithin(heldParts(ctx, message, pictures).arrival, PICTURES_WAIT_MS);
    return message;
  } finally {
    fetches.delete(fetch);
    if (fetches.size === 0 && priv.bodyFetches.get(id) === fetches) priv.bodyFetches.delete(id);
  }
}

function markRead(ctx: MailContext, ids: string[], notify: (text: string) => void): void {
  ctx.ops.act(ids, 'read').catch((error: unknown) => notify(errorText(error)));
}

export async function open(ctx: MailContext, id: string | null, notify: (text: string) => void): Promise<void> {
  const { state, priv } = ctx;
  const generation = ++priv.openGeneration;
  const latest = () => generation === priv.openGeneration;
  state.selectedId.value = id;
  state.openError.value = null;
  state.openThread.value = [];
  if (id === null) {
    state.openMessage.value = null;
    state.openLoading.value = false;
    return;
  }

  const found = findMessage(ctx, id);
  const held = priv.bodyMemory.get(id);
  // A body still to be fetched is asked for before anything else the open
  // does, the read mark's own request included, which the service would
  // otherwise answer first.
  const loading = loadFull(ctx, id, (message) => {
    if (latest()) bodyAhead(message);
  });
  // The read mark and the conversation wait until the message is on screen,
  // a body still to be fetched too: marked while its request ran, the mark's
  // answer and the service's events about it came back with the body and were
  // handled before it, holding it back by 10-20 ms.
  const shown = afterShown(id);
  if (found !== undefined && (!found.seen || (found.thread?.unread ?? 0) > 0)) {
    const ids = found.thread?.ids ?? [id];
    void shown.then(() => markRead(ctx, ids, notify));
  }

  if (held !== undefined) {
    state.openMessage.value = held;
    state.openLoading.value = false;
    markOpen('store');
  } else {
    state.openMessage.value = null;
    state.openLoading.value = true;
  }

  try {
    const message = await loading;
    if (!latest()) return;
    if (held === undefined) markOpen('store');
    state.openMessage.value = message;
    if (found === undefined && !(findMessage(ctx, id) ?? message).seen) void shown.then(() => markRead(ctx, [id], notify));

    let conversation: Message[] = [];
    if (ctx.derived.threadsOn.value && message.threadId !== '') {
      await shown;
      if (!latest()) return;
      const snapshot = readSnapshot(ctx);
      const role = folderRole(ctx, message.folderId);
      try {
        const answer = await mailApi.thread(message.threadId, role === 'trash' || role === 'junk');
        conversation = mergeLocalStates(ctx, answer.items, snapshot);
      } catch {
        conversation = [];
      }
    }
    if (!latest()) return;
    // An open message without a conversation leaves the reader as it is.
    if (conversation.length > 1 || state.openThread.value.length > 0) state.openThread.value = conversation.length > 1 ? conversation : [];
  } catch (error) {
    if (latest()) state.openError.value = errorText(error);
  } finally {
    if (latest()) state.openLoading.value = false;
  }
}

export function reset(ctx: MailContext): void {
  const { state, priv, cache } = ctx;
  priv.sessionGeneration += 1;
  priv.listGeneration += 1;
  priv.openGeneration += 1;
  clearTimeout(priv.searchTimer);
  priv.searchTimer = undefined;
  clearTimeout(priv.partialReloadTimer);
  priv.partialReloadTimer = undefined;
  priv.readStateJournal.clear();
  priv.pendingReads.clear();
  // Rows still due belong to the user leaving: they must not land after the clear.
  priv.listWrites.drop();
  void cache.clear();
  // The picture of the first rows is this user's too.
  clearStartRows(browserStorage());
  state.accounts.value = [];
  state.folders.value = [];
  state.items.value = [];
  state.openThread.value = [];
  state.selectedId.value = null;
  state.openMessage.value = null;
  state.openLoading.value = false;
  state.loaded.value = false;
  state.loading.value = false;
  state.loadingOlder.value = false;
  state.deepSearching.value = false;
  priv.bodyMemory.clear();
  priv.partMemory.clear();
  priv.shownListKey = '';
  priv.ahead = {};
  stopWaiting(ctx);
  state.listError.value = null;
  // The next user's exchanges start unmarked; the network's own state stays.
  for (const kind of ['mailboxes', 'list', 'message'] as const) exchanged(ctx, kind, true);
}
