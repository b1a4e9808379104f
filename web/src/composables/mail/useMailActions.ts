// The mail page's selection of rows and what is done to them: the bulk bar,
// the row actions, marking read and asking where to move.
import { computed, ref, watch, type Ref } from 'vue';
import type { MessageAction } from '@/api';
import { confirmAction } from '@/desktop';
import { errorText } from '@/lib/errors';
import { createRowActions } from '@/mail/rowActions';
import { actionTargets, clickRow, expandIds, singleAccount } from '@/mail/selection';
import type { MailRouteSync } from '@/composables/mail/useMailRouteSync';
import { t } from '@/i18n';
import { REMOVING_ACTIONS, selectionKey, useMailStore } from '@/stores/mail';
import { useUiStore } from '@/stores/ui';

const BULK_NOTICES: Partial<Record<MessageAction, string>> = {
  archive: 'message.archived',
  trash: 'message.trashed',
  read: 'list.markedRead',
};

export interface MailActions {
  selectedIds: Ref<ReadonlySet<string>>;
  /** The ids of the rows in list order. */
  rowIds: Readonly<Ref<string[]>>;
  onSelect(id: string, event?: MouseEvent | KeyboardEvent): void;
  selectAll(): void;
  clearSelection(): void;
  /** What a key or the reader acts on: the selection, else the open message. */
  targets(): string[];
  markRead(): Promise<void>;
  requestMove(ids: string[]): void;
  bulkAct(action: MessageAction): Promise<void>;
  actOnTargets(action: MessageAction, ids: string[]): Promise<void>;
  rowAction: ReturnType<typeof createRowActions>;
}

export function useMailActions(routeSync: MailRouteSync): MailActions {
  const mail = useMailStore();
  const ui = useUiStore();

  const selectedIds = ref<ReadonlySet<string>>(new Set());
  const anchor = ref<string | null>(null);
  const rowIds = computed(() => mail.items.map((row) => row.id));

  function clearSelection(): void {
    selectedIds.value = new Set();
    anchor.value = null;
  }

  watch(() => selectionKey(mail.selection), clearSelection);

  function onSelect(id: string, event?: MouseEvent | KeyboardEvent): void {
    const outcome = clickRow(
      { selected: selectedIds.value, anchor: anchor.value },
      id,
      { toggle: event !== undefined && (event.ctrlKey || event.metaKey), range: event?.shiftKey === true },
      mail.selectedId,
      rowIds.value,
    );
    selectedIds.value = outcome.selected;
    anchor.value = outcome.anchor;
    if (outcome.navigate) routeSync.goMessage(id);
  }

  function selectAll(): void {
    selectedIds.value = new Set(rowIds.value);
  }

  function targets(): string[] {
    return actionTargets(selectedIds.value, mail.selectedId, mail.items);
  }

  function fail(error: unknown): void {
    ui.toast(errorText(error), 'error');
  }

  async function markRead(): Promise<void> {
    try {
      if (selectedIds.value.size > 0) {
        const ids = expandIds(selectedIds.value, mail.items);
        clearSelection();
        await mail.act(ids, 'read');
        ui.toast(t('list.markedRead', { n: ids.length }), 'success');
        return;
      }
      if (mail.selection.kind === 'unified' && mail.selection.role === 'flagged') return;
      const updated = await mail.readAll();
      ui.toast(t('list.markedRead', { n: updated }), 'success');
    } catch (error) {
      fail(error);
    }
  }

  function requestMove(ids: string[]): void {
    if (ids.length === 0) return;
    const accountId = singleAccount(ids, mail.items, mail.openMessage);
    if (accountId === null) return;
    ui.moveTarget = { ids, accountId };
  }

  /**
   * Acts and, when the open message was removed, lets the route follow the
   * message the store opened in its place, so a reload does not ask for the
   * removed one.
   */
  async function actFollowingRoute(ids: string[], action: MessageAction): Promise<void> {
    const openWasTarget = mail.selectedId !== null && ids.includes(mail.selectedId);
    await mail.act(ids, action);
    if (openWasTarget && REMOVING_ACTIONS.has(action) && !routeSync.showsOpen()) routeSync.followOpen();
  }

  async function bulkAct(action: MessageAction): Promise<void> {
    const ids = expandIds(selectedIds.value, mail.items);
    if (ids.length === 0) return;
    if (action === 'move') {
      requestMove(ids);
      return;
    }
    clearSelection();
    try {
      await actFollowingRoute(ids, action);
      const notice = BULK_NOTICES[action];
      if (notice !== undefined) ui.toast(t(notice, { n: ids.length }), 'success');
    } catch (error) {
      fail(error);
    }
  }

  async function actOnTargets(action: MessageAction, ids: string[]): Promise<void> {
    clearSelection();
    try {
      await actFollowingRoute(ids, action);
    } catch (error) {
      fail(error);
    }
  }

  const rowAction = createRowActions({
    items: () => mail.items,
    folderRole: (folderId) => mail.folderRole(folderId),
    selectedId: () => mail.selectedId,
    act: (ids, action) => mail.act(ids, action),
    confirm: () => confirmAction(t('message.deleteConfirm')),
    deleted: (rowId, openWasTarget) => {
      if (selectedIds.value.has(rowId)) {
        const next = new Set(selectedIds.value);
        next.delete(rowId);
        selectedIds.value = next;
      }
      // The store has opened the next message by now; the route follows it.
      if (openWasTarget) routeSync.followOpen();
    },
    failed: fail,
  });

  return {
    selectedIds,
    rowIds,
    onSelect,
    selectAll,
    clearSelection,
    targets,
    markRead,
    requestMove,
    bulkAct,
    actOnTargets,
    rowAction,
  };
}
