// Local read state: the journal that keeps a read or unread change on screen
// while the service catches up, the merge every load passes through, and the
// unread counting per folder and per conversation.
import { mailApi, type MessageSummary, type ThreadInfo } from '@/api';
import {
  adjustFolderUnread,
  cacheShownList,
  countsWholeConversations,
  findMessage,
  mapRows,
  mapThread,
  rowsById,
  type ChangeRecord,
  type CountAdjustment,
  type JournalEntry,
  type MailContext,
  type ReadSnapshot,
} from './context';

export function readSnapshot(ctx: MailContext): ReadSnapshot {
  return { revision: ctx.priv.readRevision, pending: new Set(ctx.priv.pendingReads.keys()) };
}

function applyingEntry(ctx: MailContext, id: string, snapshot: ReadSnapshot): JournalEntry | undefined {
  const entry = ctx.priv.readStateJournal.get(id);
  if (entry === undefined) return undefined;
  if (entry.revision > snapshot.revision || snapshot.pending.has(id) || ctx.priv.pendingReads.has(id)) return entry;
  return undefined;
}

function sameIds(a: ThreadInfo, b: ThreadInfo): boolean {
  if (a.ids.length !== b.ids.length) return false;
  const wanted = new Set(a.ids);
  return b.ids.every((id) => wanted.has(id));
}

const threadIndexes = new WeakMap<readonly MessageSummary[], Map<string, MessageSummary[]>>();

function rowsOfThread(rows: readonly MessageSummary[], threadId: string): MessageSummary[] {
  let index = threadIndexes.get(rows);
  if (index === undefined) {
    index = new Map();
    for (const row of rows) {
      if (row.thread === undefined) continue;
      const list = index.get(row.threadId);
      if (list) list.push(row);
      else index.set(row.threadId, [row]);
    }
    threadIndexes.set(rows, index);
  }
  return index.get(threadId) ?? [];
}

/** The message as loaded, with the local read state that the load could not know yet. */
export function mergeLocalState<T extends MessageSummary>(ctx: MailContext, message: T, snapshot: ReadSnapshot): T {
  let merged = message;
  const own = applyingEntry(ctx, message.id, snapshot);
  if (own !== undefined && own.seen !== message.seen) merged = { ...merged, seen: own.seen };
  const thread = message.thread;
  if (thread !== undefined && thread.ids.some((id) => applyingEntry(ctx, id, snapshot) !== undefined)) {
    const listed = rowsOfThread(ctx.state.items.value, message.threadId).find(
      (row) => row.thread !== undefined && sameIds(row.thread, thread),
    );
    if (listed?.thread !== undefined && listed.thread.unread !== thread.unread) {
      merged = { ...merged, thread: { ...thread, unread: listed.thread.unread } };
    }
  }
  return merged;
}

/** The first copy of each id, found in one pass over the list. */
function findMessages(ctx: MailContext, ids: readonly string[]): Map<string, MessageSummary> {
  const found = new Map<string, MessageSummary>();
  const rows = rowsById(ctx.state.items.value);
  for (const id of ids) {
    const copy = rows.get(id) ?? findMessage(ctx, id);
    if (copy !== undefined) found.set(id, copy);
  }
  return found;
}

function withSeen<T extends MessageSummary>(copy: T, changes: ChangeRecord, seen: boolean): T {
  let result = copy;
  if (changes.has(copy.id) && copy.seen !== seen) result = { ...result, seen };
  const thread = copy.thread;
  if (thread !== undefined) {
    let touched = 0;
    let unread = thread.unread;
    for (const id of thread.ids) {
      const change = changes.get(id);
      if (change === undefined) continue;
      touched += 1;
      if (!seen && change.previous) unread += 1;
      if (seen && !change.previous) unread -= 1;
    }
    if (touched > 0) {
      unread = touched === thread.ids.length ? (seen ? 0 : thread.count) : Math.min(thread.count, Math.max(0, unread));
      if (unread !== thread.unread) result = { ...result, thread: { ...thread, unread } };
    }
  }
  return result;
}

/** Changes the read state of the ids locally, everywhere a copy is shown; gives the change record. */
export function applySeen(ctx: MailContext, ids: readonly string[], seen: boolean, fallbackFolderId?: string): ChangeRecord {
  const distinct = [...new Set(ids)];
  const found = findMessages(ctx, distinct);
  const changes: ChangeRecord = new Map();
  for (const id of distinct) {
    const copy = found.get(id);
    const previous = copy?.seen ?? ctx.priv.readStateJournal.get(id)?.seen ?? !seen;
    const revision = ++ctx.priv.readRevision;
    changes.set(id, { previous, revision });
    ctx.priv.readStateJournal.set(id, { seen, revision });
    const folderId = copy?.folderId ?? fallbackFolderId;
    if (folderId !== undefined && folderId !== '' && previous !== seen) adjustFolderUnread(ctx, folderId, seen ? -1 : 1);
  }
  if (changes.size === 0) return changes;

  mapRows(ctx, (row) => withSeen(row, changes, seen));
  mapThread(ctx, (message) => withSeen(message, changes, seen));
  const open = ctx.state.openMessage.value;
  if (open !== null) ctx.state.openMessage.value = withSeen(open, changes, seen);
  for (const id of changes.keys()) {
    const held = ctx.priv.bodyMemory.get(id);
    if (held === undefined) continue;
    const updated = withSeen(held, changes, seen);
    if (updated === held) continue;
    ctx.priv.bodyMemory.set(id, updated);
    void ctx.cache.putBody(id, updated);
  }
  cacheShownList(ctx);
  return changes;
}

/** `read` and `unread`: shown at once, sent, and put back message by message on refusal. */
export async function setSeen(ctx: MailContext, ids: string[], seen: boolean): Promise<void> {
  const session = ctx.priv.sessionGeneration;
  const wanted = new Set(ids);
  const kept = ctx.state.items.value.filter((row) => row.thread?.ids.some((id) => wanted.has(id)) === true);

  // The service counts a conversation's messages the store never loaded; the
  // store only moves counts for what it knows, so whole conversations are
  // corrected here by the rest.
  const corrections: CountAdjustment[] = [];
  if (countsWholeConversations(ctx)) {
    for (const row of kept) {
      const thread = row.thread;
      if (thread === undefined || !thread.ids.every((id) => wanted.has(id))) continue;
      let known = 0;
      for (const id of thread.ids) {
        const copy = findMessage(ctx, id);
        if (copy === undefined) continue;
        if (!seen && copy.seen) known += 1;
        if (seen && !copy.seen) known -= 1;
      }
      const target = seen ? 0 : thread.count;
      const amount = target - thread.unread - known;
      const folder = ctx.derived.folderById.value.get(row.folderId);
      if (folder !== undefined && amount !== 0) corrections.push({ folder, amount });
    }
  }

  const changes = applySeen(ctx, ids, seen);

  for (const correction of corrections) {
    const before = correction.folder.unreadCount;
    correction.folder.unreadCount = Math.max(0, before + correction.amount);
    correction.amount = correction.folder.unreadCount - before;
  }

  const mark = ctx.priv.readRevision;
  for (const [id, change] of changes) ctx.priv.pendingReads.set(id, change.revision);

  const journal = ctx.priv.readStateJournal;
  const stillOurs = (id: string) => {
    const change = changes.get(id);
    return change !== undefined && journal.get(id)?.revision === change.revision;
  };

  try {
    await mailApi.act(ids, seen ? 'read' : 'unread');
  } catch (error) {
    if (session === ctx.priv.sessionGeneration) {
      const untouched = (id: string) => (changes.has(id) ? stillOurs(id) : (journal.get(id)?.revision ?? -1) <= mark);
      const restorable = kept.filter((row) => row.thread?.ids.every(untouched) === true);

      const allOurs = changes.size > 0 && [...changes.keys()].every(stillOurs);
      for (const correction of corrections) {
        if (!allOurs || ctx.derived.folderById.value.get(correction.folder.id) !== correction.folder) continue;
        correction.folder.unreadCount = Math.max(0, correction.folder.unreadCount - correction.amount);
      }

      for (const [id, change] of changes) {
        if (stillOurs(id)) applySeen(ctx, [id], change.previous);
      }

      if (restorable.length > 0) {
        const byId = new Map(restorable.map((row) => [row.id, row]));
        mapRows(ctx, (row) => {
          const before = byId.get(row.id);
          if (before?.thread === undefined || row.thread === undefined || !sameIds(before.thread, row.thread)) return row;
          return row.thread.unread === before.thread.unread
            ? row
            : { ...row, thread: { ...row.thread, unread: before.thread.unread } };
        });
      }
      cacheShownList(ctx);
    }
    throw error;
  } finally {
    if (session === ctx.priv.sessionGeneration) {
      for (const [id, change] of changes) {
        if (ctx.priv.pendingReads.get(id) === change.revision) ctx.priv.pendingReads.delete(id);
      }
    }
  }
}

/** Every listed message read, after the service marked the view. */
export async function readAll(ctx: MailContext): Promise<number> {
  const session = ctx.priv.sessionGeneration;
  const ids = ctx.state.items.value.flatMap((row) => row.thread?.ids ?? [row.id]);
  const selection = ctx.state.selection.value;
  if (selection.kind === 'unified' && selection.role !== 'inbox') {
    throw new Error('Only a folder or all inboxes can be marked read');
  }
  const target = selection.kind === 'folder' ? { folderId: selection.folderId } : { role: 'inbox' as const };
  const { updated } = await mailApi.readAll(target);
  if (session === ctx.priv.sessionGeneration) applySeen(ctx, ids, true);
  return updated;
}

