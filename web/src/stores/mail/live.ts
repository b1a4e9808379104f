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
export function matchesView(ctx: MailContext, message: MessageSummary): boolean {
  if (ctx.state.search.value.trim() !== '') return false;
  if (ctx.state.unreadOnly.value && message.seen) return false;
  const selection = ctx.state.selection.value;
  if (selection.kind === 'folder') return message.folderId === selection.folderId;
  const role = folderRole(ctx, message.folderId);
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
  const { state } = ctx;
  const rows = state.items.value;
  const conversations = ctx.derived.threadsOn.value && message.threadId !== '';
  // One pass finds both: whether the message is listed already and its conversation's row.
  let position = -1;
  for (let i = 0; i < rows.length; i += 1) {
    const listed = rows[i]!;
    if (listed.id === message.id) return;
    if (position < 0 && conversations && listed.threadId === message.threadId) position = i;
  }

  if (conversations) {
    if (position >= 0) {
      const old = rows[position]!;
      const thread = old.thread ?? ownThread(old);
      const sender = message.from.email.toLowerCase();
      const participants: Address[] = [
        message.from,
        ...thread.participants.filter((person) => person.email.toLowerCase() !== sender),
      ].slice(0, MAX_PARTICIPANTS);
      const row: MessageSummary = {
        ...message,
        thread: {
          count: thread.count + 1,
          unread: thread.unread + (message.seen ? 0 : 1),
          ids: [message.id, ...thread.ids],
          participants,
        },
      };
      state.items.value = [row, ...rows.slice(0, position), ...rows.slice(position + 1)];
      const conversation = state.openThread.value;
      if (conversation.length > 0 && conversation[0]!.threadId === message.threadId) {
        const { thread: _thread, ...summary } = message;
        state.openThread.value = [...conversation, asMessage(summary)];
      }
      return;
    }
  }

  const row: MessageSummary = conversations ? { ...message, thread: ownThread(message) } : message;
  const time = dateTime(row);
  const at = rows.findIndex((listed) => dateTime(listed) < time);
  state.items.value = at < 0 ? [...rows, row] : [...rows.slice(0, at), row, ...rows.slice(at)];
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
