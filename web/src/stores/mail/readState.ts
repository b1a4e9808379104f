// Local read state: the journal that keeps a read or unread change on screen
// while the service catches up, the merge every load passes through, and the
// unread counting per folder and per conversation.
import { mailApi, type MessageSummary, type ThreadInfo } from '@/api';
import {
  adjustFolderUnread,
  cacheShownList,
  countsWholeConversations,
  findMessages,
  mapThread,
  mapRowsAt,
  rowsHolding,
  type ChangeRecord,
  type CountAdjustment,
  type JournalEntry,
  type MailContext,
  type ReadSnapshot,
} from './context';
import { idsOf, planChunks, sendChunks, type ActionChunk } from './actionChunks';

export function readSnapshot(ctx: MailContext): ReadSnapshot {
  return { revision: ctx.priv.readRevision, pending: new Set(ctx.priv.pendingReads.keys()) };
}

function applyingEntry(ctx: MailContext, id: string, snapshot: ReadSnapshot): JournalEntry | undefined {
  const entry = ctx.priv.readStateJournal.get(id);
  if (entry === undefined) return undefined;
  if (entry.revision > snapshot.revision || snapshot.pending.has(id) || ctx.priv.pendingReads.has(id)) return entry;
  return undefined;
}

export function containsAny(members: readonly string[], wanted: ReadonlySet<string>): boolean {
  for (let i = 0; i < members.length; i += 1) if (wanted.has(members[i]!)) return true;
  return false;
}

function sameIds(a: ThreadInfo, b: ThreadInfo): boolean {
  if (a.ids.length !== b.ids.length) return false;
  const wanted = new Set(a.ids);
  return b.ids.every((id) => wanted.has(id));
}

/**
 * The messages as loaded, with the local read state that the load could not
 * know yet. The list rows of the conversations concerned are looked up in one
 * pass, and only when some entry applies to a conversation.
 */
export function mergeLocalStates<T extends MessageSummary>(
  ctx: MailContext,
  messages: readonly T[],
  snapshot: ReadSnapshot,
): T[] {
  const applies = (id: string) => applyingEntry(ctx, id, snapshot) !== undefined;
  let byThread: Map<string, MessageSummary[]> | null = null;
  const listedOf = (threadId: string): MessageSummary[] => {
    if (byThread === null) {
      const wanted = new Set<string>();
      for (const message of messages) if (message.thread?.ids.some(applies) === true) wanted.add(message.threadId);
      const found = new Map<string, MessageSummary[]>();
      for (const row of ctx.state.items.value) {
        if (row.thread === undefined || !wanted.has(row.threadId)) continue;
        const same = found.get(row.threadId);
        if (same) same.push(row);
        else found.set(row.threadId, [row]);
      }
      byThread = found;
    }
    return byThread.get(threadId) ?? [];
  };

  return messages.map((message) => {
    let merged = message;
    const own = applyingEntry(ctx, message.id, snapshot);
    if (own !== undefined && own.seen !== message.seen) merged = { ...merged, seen: own.seen };
    const thread = message.thread;
    if (thread !== undefined && thread.ids.some(applies)) {
      const listed = listedOf(message.threadId).find((row) => row.thread !== undefined && sameIds(row.thread, thread));
      if (listed?.thread !== undefined && listed.thread.unread !== thread.unread) {
        merged = { ...merged, thread: { ...thread, unread: listed.thread.unread } };
      }
    }
    return merged;
  });
}

export function mergeLocalState<T extends MessageSummary>(ctx: MailContext, message: T, snapshot: ReadSnapshot): T {
  return mergeLocalStates(ctx, [message], snapshot)[0]!;
}

/**
 * One rule for every shown copy: a changed id gets its target state; a
 * conversation holding changed ids gets its unread moved by them, or set
 * outright when every id changed to the same state.
 */
function withSeen<T extends MessageSummary>(copy: T, changes: ChangeRecord, target: (id: string) => boolean): T {
  let result = copy;
  if (changes.has(copy.id)) {
    const seen = target(copy.id);
    if (copy.seen !== seen) result = { ...result, seen };
  }
  const thread = copy.thread;
  if (thread === undefined) return result;
  const members = thread.ids;
  let touched = 0;
  let read = 0;
  let unread = thread.unread;
  for (let i = 0; i < members.length; i += 1) {
    const member = members[i]!;
    const change = changes.get(member);
    if (change === undefined) continue;
    touched += 1;
    const seen = target(member);
    if (seen) read += 1;
    if (!seen && change.previous) unread += 1;
    if (seen && !change.previous) unread -= 1;
  }
  if (touched === 0) return result;
  if (touched === members.length && read === touched) unread = 0;
  else if (touched === members.length && read === 0) unread = thread.count;
  else unread = Math.min(thread.count, Math.max(0, unread));
  return unread === thread.unread ? result : { ...result, thread: { ...thread, unread } };
}

/** Changes the read state of the ids locally, everywhere a copy is shown; gives the change record. */
export function applySeen(
  ctx: MailContext,
  ids: readonly string[],
  seen: boolean,
  fallbackFolderId?: string,
  /** The rows of the current list that hold the ids, when the caller has them already. */
  holding?: readonly number[],
): ChangeRecord {
  const targets = new Map<string, boolean>();
  for (const id of ids) targets.set(id, seen);
  return applySeenEach(ctx, targets, fallbackFolderId, holding);
}

/**
 * `applySeen` with a state of its own for each id, in one pass over the rows
 * whatever the number of ids. `finish` is given every list row the change
 * visited, after the change, for a caller's own correction in the same pass.
 */
function applySeenEach(
  ctx: MailContext,
  targets: ReadonlyMap<string, boolean>,
  fallbackFolderId?: string,
  holding?: readonly number[],
  finish?: (row: MessageSummary) => MessageSummary,
): ChangeRecord {
  const distinct = [...targets.keys()];
  const positions = holding ?? rowsHolding(ctx.state.items.value, targets);
  const found = findMessages(ctx, distinct, positions);
  const changes: ChangeRecord = new Map();
  for (const [id, seen] of targets) {
    const copy = found.get(id);
    const previous = copy?.seen ?? ctx.priv.readStateJournal.get(id)?.seen ?? !seen;
    const revision = ++ctx.priv.readRevision;
    changes.set(id, { previous, revision });
    ctx.priv.readStateJournal.set(id, { seen, revision });
    const folderId = copy?.folderId ?? fallbackFolderId;
    if (folderId !== undefined && folderId !== '' && previous !== seen) adjustFolderUnread(ctx, folderId, seen ? -1 : 1);
  }
  if (changes.size === 0) return changes;

  const target = (id: string) => targets.get(id) === true;
  // Positions stay valid: changing read state never removes a row.
  mapRowsAt(ctx, positions, (row) => {
    const changed = withSeen(row, changes, target);
    return finish === undefined ? changed : finish(changed);
  });
  mapThread(ctx, (message) => withSeen(message, changes, target));
  const open = ctx.state.openMessage.value;
  if (open !== null) ctx.state.openMessage.value = withSeen(open, changes, target);
  for (const id of changes.keys()) {
    const held = ctx.priv.bodyMemory.get(id);
    if (held === undefined) continue;
    const updated = withSeen(held, changes, target);
    if (updated === held) continue;
    ctx.priv.bodyMemory.set(id, updated);
    void ctx.cache.putBody(id, updated);
  }
  cacheShownList(ctx);
  return changes;
}

/**
 * The service counts a conversation's messages the store never loaded; the
 * store only moves counts for what it knows, so whole conversations are
 * corrected by the rest.
 */
function wholeConversationCorrections(
  ctx: MailContext,
  kept: readonly MessageSummary[],
  wanted: ReadonlySet<string>,
  seen: boolean,
  positions: readonly number[],
): CountAdjustment[] {
  const corrections: CountAdjustment[] = [];
  if (!countsWholeConversations(ctx)) return corrections;
  const known = findMessages(ctx, kept.flatMap((row) => row.thread?.ids ?? []), positions);
  for (const row of kept) {
    const thread = row.thread;
    if (thread === undefined || !thread.ids.every((id) => wanted.has(id))) continue;
    let moved = 0;
    for (const id of thread.ids) {
      const copy = known.get(id);
      if (copy === undefined) continue;
      if (!seen && copy.seen) moved += 1;
      if (seen && !copy.seen) moved -= 1;
    }
    const target = seen ? 0 : thread.count;
    const amount = target - thread.unread - moved;
    const folder = ctx.derived.folderById.value.get(row.folderId);
    if (folder !== undefined && amount !== 0) corrections.push({ folder, amount });
  }
  return corrections;
}

/** What one chunk of a read-state change noted before it was sent. */
interface SeenChunk {
  /** The list rows whose conversation holds some of the ids, as they were. */
  kept: MessageSummary[];
  corrections: CountAdjustment[];
}

/**
 * `read` and `unread`: shown at once, sent in chunks the service takes, and
 * what a refused chunk changed put back, message by message, in one pass.
 */
export async function setSeen(ctx: MailContext, ids: string[], seen: boolean): Promise<void> {
  const session = ctx.priv.sessionGeneration;
  const wanted = new Set(ids);
  const rows = ctx.state.items.value;
  const holding = rowsHolding(rows, wanted);
  const chunks = planChunks(ids, rows, holding);
  const noted = new Map<ActionChunk, SeenChunk>();
  for (const chunk of chunks) {
    const kept = chunk.positions
      .map((position) => rows[position]!)
      .filter((row) => row.thread !== undefined && containsAny(row.thread.ids, wanted));
    noted.set(chunk, { kept, corrections: wholeConversationCorrections(ctx, kept, wanted, seen, chunk.positions) });
  }

  const changes = applySeen(ctx, ids, seen, undefined, holding);

  for (const { corrections } of noted.values()) {
    for (const correction of corrections) {
      const before = correction.folder.unreadCount;
      correction.folder.unreadCount = Math.max(0, before + correction.amount);
      correction.amount = correction.folder.unreadCount - before;
    }
  }

  const mark = ctx.priv.readRevision;
  for (const [id, change] of changes) ctx.priv.pendingReads.set(id, change.revision);

  const journal = ctx.priv.readStateJournal;
  const stillOurs = (id: string) => {
    const change = changes.get(id);
    return change !== undefined && journal.get(id)?.revision === change.revision;
  };

  try {
    const answers = await sendChunks(chunks, seen ? 'read' : 'unread');
    if (answers.refused.length === 0) return;
    if (session === ctx.priv.sessionGeneration) putSeenBack(ctx, answers.refused, noted, changes, stillOurs, mark);
    throw answers.error;
  } finally {
    if (session === ctx.priv.sessionGeneration) {
      for (const [id, change] of changes) {
        if (ctx.priv.pendingReads.get(id) === change.revision) ctx.priv.pendingReads.delete(id);
      }
    }
  }
}

/** Puts back what the refused chunks changed and nothing has changed since, in one pass over the rows. */
function putSeenBack(
  ctx: MailContext,
  refused: readonly ActionChunk[],
  noted: ReadonlyMap<ActionChunk, SeenChunk>,
  changes: ChangeRecord,
  stillOurs: (id: string) => boolean,
  mark: number,
): void {
  const journal = ctx.priv.readStateJournal;
  const refusedIds = idsOf(refused);
  const untouched = (id: string) => (changes.has(id) ? stillOurs(id) : (journal.get(id)?.revision ?? -1) <= mark);
  const restorable = new Map<string, MessageSummary>();
  for (const chunk of refused) {
    for (const row of noted.get(chunk)!.kept) if (row.thread?.ids.every(untouched) === true) restorable.set(row.id, row);
  }

  const changedHere = [...refusedIds].filter((id) => changes.has(id));
  const allOurs = changedHere.length > 0 && changedHere.every(stillOurs);
  for (const chunk of refused) {
    for (const correction of noted.get(chunk)!.corrections) {
      if (!allOurs || ctx.derived.folderById.value.get(correction.folder.id) !== correction.folder) continue;
      correction.folder.unreadCount = Math.max(0, correction.folder.unreadCount - correction.amount);
    }
  }

  const back = new Map<string, boolean>();
  for (const id of changedHere) if (stillOurs(id)) back.set(id, changes.get(id)!.previous);
  // Every row that a restorable conversation is listed in holds one of the refused ids.
  const holding = rowsHolding(ctx.state.items.value, refusedIds);
  const restoreUnread = (row: MessageSummary): MessageSummary => {
    const before = restorable.get(row.id);
    if (before?.thread === undefined || row.thread === undefined || !sameIds(before.thread, row.thread)) return row;
    return row.thread.unread === before.thread.unread ? row : { ...row, thread: { ...row.thread, unread: before.thread.unread } };
  };
  if (back.size > 0) applySeenEach(ctx, back, undefined, holding, restoreUnread);
  else if (restorable.size > 0) mapRowsAt(ctx, holding, restoreUnread);
  cacheShownList(ctx);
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

