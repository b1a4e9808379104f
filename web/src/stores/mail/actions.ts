// Message actions: shown at once, sent to the service, and put back on refusal
// as far as nothing newer has changed the same rows.
import { type Folder, type Message, type MessageAction, type MessageSummary } from '@/api';
import {
  countsWholeConversations,
  findMessages,
  forgetBodies,
  mapRowsAt,
  rowsHolding,
  mapThread,
  PARTIAL_RELOAD_DELAY_MS,
  sortByDate,
  type CountAdjustment,
  type MailContext,
} from './context';
import { idsOf, planChunks, sendChunks, type ActionChunk } from './actionChunks';
import { setSeen } from './readState';

export const REMOVING_ACTIONS: ReadonlySet<MessageAction> = new Set<MessageAction>([
  'archive',
  'trash',
  'junk',
  'notjunk',
  'inbox',
  'move',
  'delete',
]);

/** One reload 800 ms after the last conversation lost part of its messages. */
export function schedulePartialReload(ctx: MailContext): void {
  clearTimeout(ctx.priv.partialReloadTimer);
  ctx.priv.partialReloadTimer = setTimeout(() => {
    ctx.priv.partialReloadTimer = undefined;
    void ctx.ops.reload();
  }, PARTIAL_RELOAD_DELAY_MS);
}

/** Where the reader goes when the selected message leaves the list. */
function nextSelection(rows: readonly MessageSummary[], selected: string | null, removed: ReadonlySet<string>): string | null {
  if (selected === null || !removed.has(selected)) return selected;
  const position = rows.findIndex((row) => row.id === selected);
  if (position < 0) return rows.find((row) => !removed.has(row.id))?.id ?? null;
  for (let i = position + 1; i < rows.length; i += 1) if (!removed.has(rows[i]!.id)) return rows[i]!.id;
  for (let i = position - 1; i >= 0; i -= 1) if (!removed.has(rows[i]!.id)) return rows[i]!.id;
  return null;
}

function takeUnreadCounts(
  ctx: MailContext,
  affected: readonly MessageSummary[],
  ids: ReadonlySet<string>,
  holding: readonly number[],
): CountAdjustment[] {
  const totals = new Map<string, number>();
  const add = (folderId: string, amount: number) => totals.set(folderId, (totals.get(folderId) ?? 0) + amount);
  const covered = new Set<string>();
  if (countsWholeConversations(ctx)) {
    for (const row of affected) {
      const thread = row.thread;
      if (thread === undefined || !thread.ids.every((id) => ids.has(id))) continue;
      add(row.folderId, thread.unread);
      for (const id of thread.ids) covered.add(id);
    }
  }
  const rest = [...ids].filter((id) => !covered.has(id));
  for (const copy of findMessages(ctx, rest, holding).values()) if (!copy.seen) add(copy.folderId, 1);
  const notes: CountAdjustment[] = [];
  for (const [folderId, total] of totals) {
    const folder: Folder | undefined = ctx.derived.folderById.value.get(folderId);
    if (folder === undefined) continue;
    const amount = Math.min(total, folder.unreadCount);
    folder.unreadCount -= amount;
    notes.push({ folder, amount });
  }
  return notes;
}

function removeRows(ctx: MailContext, ids: ReadonlySet<string>, holding: readonly number[]): void {
  let partial = false;
  mapRowsAt(ctx, holding, (row) => {
    const thread = row.thread;
    if (thread !== undefined && thread.count > 1) {
      const remaining = thread.ids.filter((id) => !ids.has(id));
      if (remaining.length === 0) return null;
      if (remaining.length === thread.ids.length) return row;
      partial = true;
      return { ...row, thread: { ...thread, ids: remaining, count: remaining.length } };
    }
    return ids.has(row.id) ? null : row;
  });
  if (partial) schedulePartialReload(ctx);
}

function withFlag<T extends MessageSummary>(copy: T, flagged: boolean): T {
  return copy.flagged === flagged ? copy : { ...copy, flagged };
}

/** Sets the flag (one value, or one per id) on every shown and held copy of the ids. */
export function setFlags(
  ctx: MailContext,
  ids: ReadonlySet<string>,
  flagged: boolean | ((id: string) => boolean | undefined),
  holding: readonly number[] = rowsHolding(ctx.state.items.value, ids),
): void {
  const target = (id: string) => (typeof flagged === 'function' ? flagged(id) : ids.has(id) ? flagged : undefined);
  const apply = <T extends MessageSummary>(copy: T): T => {
    if (!ids.has(copy.id)) return copy;
    const value = target(copy.id);
    return value === undefined ? copy : withFlag(copy, value);
  };
  mapRowsAt(ctx, holding, apply);
  mapThread(ctx, apply);
  const open = ctx.state.openMessage.value;
  if (open !== null) ctx.state.openMessage.value = apply(open);
  // The copies held in memory are shown again when reopened, so they follow too.
  for (const id of ids) {
    const held = ctx.priv.bodyMemory.get(id);
    if (held === undefined) continue;
    const updated = apply(held);
    if (updated === held) continue;
    ctx.priv.bodyMemory.set(id, updated);
    void ctx.cache.putBody(id, updated);
  }
}

function flagsBefore(ctx: MailContext, ids: ReadonlySet<string>, holding: readonly number[]): Map<string, boolean> {
  const before = new Map<string, boolean>();
  const note = (copy: MessageSummary) => {
    if (ids.has(copy.id) && !before.has(copy.id)) before.set(copy.id, copy.flagged);
  };
  const rows = ctx.state.items.value;
  for (const position of holding) note(rows[position]!);
  for (const message of ctx.state.openThread.value) note(message);
  const open = ctx.state.openMessage.value;
  if (open !== null) note(open);
  for (const id of ids) {
    const held = ctx.priv.bodyMemory.get(id);
    if (held !== undefined) note(held);
  }
  return before;
}

/** Puts removed rows back in date order; a row listed again meanwhile wins, but keeps the kept row's conversation. */
function restoreRows(ctx: MailContext, kept: readonly MessageSummary[]): void {
  const current = ctx.state.items.value;
  const keptIds = new Set(kept.map((row) => row.id));
  const byId = new Map(current.map((row) => [row.id, row]));
  const restored: MessageSummary[] = current.filter((row) => !keptIds.has(row.id));
  for (const row of kept) {
    const now = byId.get(row.id);
    if (now === undefined) {
      restored.push(row);
      continue;
    }
    const merged: MessageSummary = { ...row, ...now };
    if (row.thread === undefined) delete merged.thread;
    else merged.thread = row.thread;
    restored.push(merged);
  }
  ctx.state.items.value = sortByDate(restored);
}

export async function act(ctx: MailContext, ids: string[], action: MessageAction, folderId?: string): Promise<void> {
  if (action === 'read' || action === 'unread') return setSeen(ctx, ids, action === 'read');

  const { state, priv } = ctx;
  const session = priv.sessionGeneration;
  const listGeneration = priv.listGeneration;
  const idSet = new Set(ids);
  const selected = state.selectedId.value;
  const listed = state.items.value;
  const holding = rowsHolding(listed, idSet);
  const chunks = planChunks(ids, listed, holding);
  const removing = REMOVING_ACTIONS.has(action);

  let next = selected;
  const notes = new Map<ActionChunk, CountAdjustment[]>();
  let previousFlags = new Map<string, boolean>();
  if (removing) {
    next = nextSelection(state.items.value, selected, idSet);
    // Counted per chunk, so a refused chunk gives back only its own.
    for (const chunk of chunks) {
      const affected = chunk.positions.map((position) => listed[position]!);
      notes.set(chunk, takeUnreadCounts(ctx, affected, chunks.length === 1 ? idSet : new Set(chunk.ids), chunk.positions));
    }
    removeRows(ctx, idSet, holding);
  } else if (action === 'flag' || action === 'unflag') {
    previousFlags = flagsBefore(ctx, idSet, holding);
    setFlags(ctx, idSet, action === 'flag', holding);
  }

  const { refused, error } = await sendChunks(chunks, action, folderId);
  const refusedIds = idsOf(refused);
  if (refused.length > 0 && session === priv.sessionGeneration) {
    for (const chunk of refused) {
      for (const note of notes.get(chunk) ?? []) {
        if (ctx.derived.folderById.value.get(note.folder.id) === note.folder) note.folder.unreadCount += note.amount;
      }
    }
    if (listGeneration === priv.listGeneration) {
      if (removing) {
        // A conversation longer than a chunk is in several; it is put back once.
        const positions = new Set(refused.flatMap((chunk) => chunk.positions));
        restoreRows(ctx, [...positions].sort((a, b) => a - b).map((position) => listed[position]!));
      }
      else if (previousFlags.size > 0) {
        const back = new Set([...previousFlags.keys()].filter((id) => refusedIds.has(id)));
        setFlags(ctx, back, (id) => previousFlags.get(id));
      }
    }
  }

  if (session === priv.sessionGeneration && removing && refused.length < chunks.length) {
    const accepted = refused.length === 0 ? idSet : new Set(ids.filter((id) => !refusedIds.has(id)));
    forgetBodies(ctx, accepted);
    mapThread(ctx, (message: Message) => (accepted.has(message.id) ? null : message));
    if (
      refused.length === 0 &&
      listGeneration === priv.listGeneration &&
      state.selectedId.value === selected &&
      next !== selected
    ) {
      void ctx.ops.open(next);
    }
  }
  if (refused.length > 0) throw error;
}
