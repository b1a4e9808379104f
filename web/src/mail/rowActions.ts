// An action chosen on one list row (its context menu or swipe panel): widened
// to the row's conversation, one at a time per row, and a delete in the Trash
// only after the user confirmed deleting for good.
import type { MessageAction, MessageSummary } from '@/api';
import { expandIds } from './selection';

export interface RowActionDeps {
  items: () => readonly MessageSummary[];
  folderRole: (folderId: string) => string;
  selectedId: () => string | null;
  act: (ids: string[], action: MessageAction) => Promise<void>;
  confirm: () => Promise<boolean>;
  /** After a successful delete (also one for good) of the row. */
  deleted: (rowId: string, openWasTarget: boolean) => void;
  failed: (error: unknown) => void;
}

export function createRowActions(deps: RowActionDeps): (rowId: string, action: MessageAction) => Promise<void> {
  const running = new Set<string>();

  return async function rowAction(rowId, chosen) {
    const items = deps.items();
    const row = items.find((item) => item.id === rowId);
    if (running.has(rowId) || row === undefined) return;
    // Held from the first moment, so a second press while the question is open is ignored too.
    running.add(rowId);
    try {
      const ids = expandIds([rowId], items);
      let action = chosen;
      if (chosen === 'trash' && deps.folderRole(row.folderId) === 'trash') {
        if (!(await deps.confirm())) return;
        action = 'delete';
      }
      const open = deps.selectedId();
      const openWasTarget = open !== null && ids.includes(open);
      await deps.act(ids, action);
      if (chosen === 'trash') deps.deleted(rowId, openWasTarget);
    } catch (error) {
      deps.failed(error);
    } finally {
      running.delete(rowId);
    }
  };
}
