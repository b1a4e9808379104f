// The mail page's multi-selection: how a click changes it, and which message
// ids an action over it (or over the open message) reaches.
import type { MessageSummary } from '@/api';

export interface RowSelection {
  selected: ReadonlySet<string>;
  anchor: string | null;
}

export interface ClickModifiers {
  /** Ctrl, or Cmd on a Mac. */
  toggle: boolean;
  range: boolean;
}

export interface ClickOutcome extends RowSelection {
  /** The click opens the row (a plain selection). */
  navigate: boolean;
}

/** The selection after a click on row `id`, given the open message and the listed row ids. */
export function clickRow(
  state: RowSelection,
  id: string,
  modifiers: ClickModifiers,
  openId: string | null,
  rowIds: readonly string[],
): ClickOutcome {
  if (modifiers.toggle) {
    const selected = new Set(state.selected);
    if (selected.has(id)) selected.delete(id);
    else selected.add(id);
    // The open message counts as selected, so it cannot be toggled out.
    if (openId !== null && !selected.has(openId)) selected.add(openId);
    const anchor = state.anchor ?? openId;
    return { selected, anchor, navigate: false };
  }
  const from = state.anchor ?? openId;
  if (modifiers.range && from !== null) {
    const a = rowIds.indexOf(from);
    const b = rowIds.indexOf(id);
    if (a >= 0 && b >= 0) {
      const [low, high] = a <= b ? [a, b] : [b, a];
      return { selected: new Set(rowIds.slice(low, high + 1)), anchor: state.anchor, navigate: false };
    }
  }
  return { selected: new Set(), anchor: id, navigate: true };
}

/**
 * Each id widened to its row's whole conversation when the row has one;
 * ids no longer listed stay as they are; the first occurrence of each wins.
 */
export function expandIds(ids: Iterable<string>, items: readonly MessageSummary[]): string[] {
  const byId = new Map(items.map((row) => [row.id, row]));
  const out = new Set<string>();
  for (const id of ids) {
    const thread = byId.get(id)?.thread;
    if (thread !== undefined && thread.ids.length > 0) for (const member of thread.ids) out.add(member);
    else out.add(id);
  }
  return [...out];
}

/** The ids an action reaches: the multi-selection, else the open message, expanded. */
export function actionTargets(
  selected: ReadonlySet<string>,
  openId: string | null,
  items: readonly MessageSummary[],
): string[] {
  if (selected.size > 0) return expandIds(selected, items);
  return openId === null ? [] : expandIds([openId], items);
}

/** The one mailbox all ids belong to, or null when none is known or they span several. */
export function singleAccount(
  ids: readonly string[],
  items: readonly MessageSummary[],
  openMessage: Pick<MessageSummary, 'accountId'> | null,
): string | null {
  const byId = new Map(items.map((row) => [row.id, row]));
  const accounts = new Set<string>();
  for (const id of ids) {
    const account = byId.get(id)?.accountId ?? openMessage?.accountId;
    if (account !== undefined) accounts.add(account);
  }
  return accounts.size === 1 ? [...accounts][0]! : null;
}

/** The row that ArrowDown (step 1) or ArrowUp (step -1) opens, or null on an empty list. */
export function neighbourRow(rowIds: readonly string[], openId: string | null, step: 1 | -1): string | null {
  if (rowIds.length === 0) return null;
  const index = openId === null ? -1 : rowIds.indexOf(openId);
  if (index < 0) return rowIds[0]!;
  return rowIds[Math.min(rowIds.length - 1, Math.max(0, index + step))]!;
}
