// The service's live events applied to the store.
import type { Address, Folder, LiveEvent, Message, MessageSummary, ThreadInfo } from '@/api';
import { dateTime, folderRole, forgetBodies, mapRowsAt, mapThread, rowsHolding, type MailContext } from './context';
import { schedulePartialReload } from './actions';
import { applySeen, containsAny } from './readState';

const MAX_PARTICIPANTS = 4;

/** The live events that change mail; `ready` and `settings.updated` belong to the socket and the session. */
export type MailLiveEvent = Exclude<LiveEvent, { type: 'ready' | 'settings.updated' }>;

/** The folders of one account replaced by the given ones, after the other accounts' folders. */
export function replaceFolders(ctx: MailContext, accountId: string, folders: Folder[]): void {
  ctx.state.folders.value = [...ctx.state.folders.value.filter((folder) => folder.accountId !== accountId), ...folders];
}

/** Whether a new message belongs in the list as it is shown now. */
export function matchesView(
  ctx: MailContext,
  message: MessageSummary,
  roleOf: (folderId: string) => string = (folderId) => folderRole(ctx, folderId),
): boolean {
  if (ctx.state.search.value.trim() !== '') return false;
  if (ctx.state.unreadOnly.value && message.seen) return false;
  const selection = ctx.state.selection.value;
  if (selection.kind === 'folder') return message.folderId === selection.folderId;
  const role = roleOf(message.folderId);
  if (selection.role === 'inbox') return role === 'inbox';
  return message.flagged && role !== 'trash' && role !== 'junk';
}

function folderConcernsView(ctx: MailContext, folder: Folder): boolean {
  const selection = ctx.state.selection.value;
  if (selection.kind === 'folder') return folder.id === selection.folderId;
  return selection.role === 'flagged' || folder.role === 'inbox';
}

function ownThread(message: MessageSummary): ThreadInfo {
  return { count: 1, unread: message.seen ? 0 : 1, ids: [message.id], participants: [message.from] };
}

/** A summary standing in for a full message in the open conversation until the reader loads it. */
function asMessage(summary: MessageSummary): Message {
  return { to: [], cc: [], replyTo: [], body: { html: '', text: '' }, attachments: [], ...summary };
}

export function insertNewMessage(ctx: MailContext, message: MessageSummary): void {
  insertNewMessages(ctx, [message]);
}

/** The row a new message makes of a listed row of its conversation. */
function takenOver(message: MessageSummary, old: MessageSummary): MessageSummary {
  const thread = old.thread ?? ownThread(old);
  const sender = message.from.email.toLowerCase();
  const participants: Address[] = [
    message.from,
    ...thread.participants.filter((person) => person.email.toLowerCase() !== sender),
  ].slice(0, MAX_PARTICIPANTS);
  return {
    ...message,
    thread: {
      count: thread.count + 1,
      unread: thread.unread + (message.seen ? 0 : 1),
      ids: [message.id, ...thread.ids],
      participants,
    },
  };
}

/**
 * New messages in the order they came, each as `insertNewMessage` would
 * insert it after the ones before it, with one copy of the list and one
 * replacement of it (and of the open conversation) for them all.
 */
export function insertNewMessages(ctx: MailContext, messages: readonly MessageSummary[]): void {
  const { state } = ctx;
  const shown = state.items.value;
  const threadsOn = ctx.derived.threadsOn.value;
  let rows: MessageSummary[] | null = null;
  let times: number[] | null = null;
  const listed = new Set<string>();
  // The first listed row of each conversation, by its thread id.
  const byThread = new Map<string, MessageSummary>();
  for (const row of shown) {
    listed.add(row.id);
    if (threadsOn && row.threadId !== '' && !byThread.has(row.threadId)) byThread.set(row.threadId, row);
  }
  const conversation = state.openThread.value;
  const openThreadId = conversation.length > 0 ? conversation[0]!.threadId : null;
  const joined: Message[] = [];

  for (const message of messages) {
    if (listed.has(message.id)) continue;
    listed.add(message.id);
    rows ??= shown.slice();
    times ??= rows.map(dateTime);
    const conversations = threadsOn && message.threadId !== '';
    const old = conversations ? byThread.get(message.threadId) : undefined;
    if (old !== undefined) {
      // The new message takes the conversation's row over and moves it to the top.
      const row = takenOver(message, old);
      const position = rows.indexOf(old);
      rows.splice(position, 1);
      times.splice(position, 1);
      rows.unshift(row);
      times.unshift(dateTime(row));
      byThread.set(message.threadId, row);
      // The old row's own id is now only one of the conversation's: a message of that id is not listed.
      listed.delete(old.id);
      if (openThreadId === message.threadId) {
        const { thread: _thread, ...summary } = message;
        joined.push(asMessage(summary));
      }
      continue;
    }
    const row: MessageSummary = conversations ? { ...message, thread: ownThread(message) } : message;
    const time = dateTime(row);
    let at = times.findIndex((listedTime) => listedTime < time);
    if (at < 0) at = rows.length;
    rows.splice(at, 0, row);
    times.splice(at, 0, time);
    if (conversations) byThread.set(message.threadId, row);
  }

  if (rows !== null) state.items.value = rows;
  if (joined.length > 0) state.openThread.value = [...conversation, ...joined];
}

function removeDeleted(ctx: MailContext, ids: ReadonlySet<string>): void {
  const { state, priv } = ctx;
  const selected = state.selectedId.value;
  if (selected !== null && ids.has(selected)) {
    // The reader empties; an open of the deleted message still in flight must not bring it back.
    priv.openGeneration += 1;
    state.selectedId.value = null;
    state.openMessage.value = null;
    state.openLoading.value = false;
    state.openError.value = null;
  }
  forgetBodies(ctx, ids);
  let partial = false;
  mapRowsAt(ctx, rowsHolding(state.items.value, ids), (row) => {
    const thread = row.thread;
    if (ids.has(row.id)) {
      if (thread !== undefined && thread.count > 1) partial = true;
      return null;
    }
    if (thread === undefined || !containsAny(thread.ids, ids)) return row;
    const remaining = thread.ids.filter((id) => !ids.has(id));
    return { ...row, thread: { ...thread, ids: remaining, count: remaining.length } };
  });
  if (partial) schedulePartialReload(ctx);
  mapThread(ctx, (message) => (ids.has(message.id) ? null : message));
}

/**
 * Events that arrived together, with the effect of applying them one by one
 * in their order, but new messages and folder records gathered: the list is
 * replaced once and the folders once for each run of them that no other kind
 * of event interrupts.
 */
export function applyEvents(ctx: MailContext, events: readonly MailLiveEvent[]): void {
  const { state } = ctx;
  let messages: MessageSummary[] = [];
  let folders = new Map<string, Folder>();
  let reload = false;
  const roleOf = (folderId: string) => folders.get(folderId)?.role ?? folderRole(ctx, folderId);
  const flush = () => {
    if (messages.length > 0) insertNewMessages(ctx, messages);
    if (folders.size > 0) {
      const updates = folders;
      const current = state.folders.value;
      const known = new Set<string>();
      const next = current.map((folder) => {
        known.add(folder.id);
        return updates.get(folder.id) ?? folder;
      });
      for (const [id, folder] of updates) if (!known.has(id)) next.push(folder);
      state.folders.value = next;
    }
    messages = [];
    folders = new Map();
    if (reload) void ctx.ops.reload();
    reload = false;
  };

  for (const event of events) {
    if (event.type === 'message.new') {
      if (matchesView(ctx, event.data.message, roleOf)) messages.push(event.data.message);
      continue;
    }
    if (event.type === 'folder.updated') {
      const data = event.data;
      // A folder appended by an earlier event of the run keeps its place when replaced.
      folders.set(data.id, data);
      const idle = state.items.value.length === 0 && messages.length === 0 && !state.loading.value;
      if (idle && folderConcernsView(ctx, data)) reload = true;
      continue;
    }
    flush();
    applyEvent(ctx, event);
  }
  flush();
}

export function applyEvent(ctx: MailContext, event: MailLiveEvent): void {
  const { state } = ctx;
  const idle = () => state.items.value.length === 0 && !state.loading.value;
  switch (event.type) {
    case 'account.updated': {
      const data = event.data;
      const accounts = state.accounts.value;
      const position = accounts.findIndex((account) => account.id === data.id);
      state.accounts.value =
        position < 0
          ? [...accounts, data]
          : accounts.map((account, i) => (i === position ? { ...account, ...data } : account));
      return;
    }
    case 'folders.updated':
      replaceFolders(ctx, event.data.accountId, event.data.folders);
      if (idle()) void ctx.ops.reload();
      return;
    case 'folder.updated': {
      const data = event.data;
      const folders = state.folders.value;
      const position = folders.findIndex((folder) => folder.id === data.id);
      state.folders.value = position < 0 ? [...folders, data] : folders.map((folder, i) => (i === position ? data : folder));
      if (idle() && folderConcernsView(ctx, data)) void ctx.ops.reload();
      return;
    }
    case 'message.new':
      if (matchesView(ctx, event.data.message)) insertNewMessage(ctx, event.data.message);
      return;
    case 'message.updated': {
      const changes = event.data.message;
      mapRowsAt(ctx, rowsHolding(state.items.value, new Set([changes.id])), (row) =>
        row.id === changes.id ? { ...row, ...changes } : row,
      );
      return;
    }
    case 'message.flags': {
      const data = event.data;
      const holding = rowsHolding(state.items.value, new Set([data.id]));
      if (data.seen !== undefined) applySeen(ctx, [data.id], data.seen, data.folderId, holding);
      const flags: Partial<Pick<MessageSummary, 'flagged' | 'answered'>> = {};
      if (data.flagged !== undefined) flags.flagged = data.flagged;
      if (data.answered !== undefined) flags.answered = data.answered;
      if (Object.keys(flags).length === 0) return;
      const merge = <T extends MessageSummary>(copy: T): T =>
        copy.id === data.id && Object.entries(flags).some(([key, value]) => copy[key as keyof typeof flags] !== value)
          ? { ...copy, ...flags }
          : copy;
      mapRowsAt(ctx, holding, merge);
      mapThread(ctx, merge);
      const open = state.openMessage.value;
      if (open !== null) state.openMessage.value = merge(open);
      const held = ctx.priv.bodyMemory.get(data.id);
      if (held !== undefined && merge(held) !== held) {
        const updated = merge(held);
        ctx.priv.bodyMemory.set(data.id, updated);
        void ctx.cache.putBody(data.id, updated);
      }
      return;
    }
    case 'folder.read':
      applySeen(ctx, event.data.ids, true, event.data.folderId);
      return;
    case 'messages.deleted':
      removeDeleted(ctx, new Set(event.data.ids));
      return;
    case 'resync':
      ctx.ops
        .loadAccounts()
        .then(() => ctx.ops.reload())
        .catch(() => undefined);
      return;
    default:
      // Every mail event has its case: a new one without it does not compile.
      // One the service sends that this build does not know changes nothing.
      event satisfies never;
  }
}
