// Keeps the keyboard focus on the list's rows. A focused row that leaves the
// list (archived, deleted, moved) would drop the focus on the page's body; it
// goes to the row that took its place instead, or to the list itself. And the
// focus follows the open row when j or k moved it on from a focused row, or
// from nowhere.
import { nextTick, onBeforeUnmount, watch, type Ref } from 'vue';
import { focusIsLost, setFocusHome } from '@/lib/focusReturn';
import { afterShown } from '@/mail/shown';
import type { MailStore } from '@/stores/mail';

function rowButton(scroller: HTMLElement | null | undefined, id: string): HTMLElement | null {
  return scroller?.querySelector<HTMLElement>(`[data-id="${CSS.escape(id)}"]`) ?? null;
}

export function useRowFocusKeeper(
  mail: MailStore,
  scroller: Readonly<Ref<HTMLElement | null>>,
  /** Scrolls the row at this index into view. */
  reveal: (index: number) => void,
): void {
  let focusedIndex: number | null = null;

  // Where a closing dialog sends the focus when what opened it is gone (its row
  // moved away): the open row, else the first one, else the list itself.
  const releaseHome = setFocusHome(() => {
    const element = scroller.value;
    if (element === null) return null;
    const open = mail.selectedId === null ? null : rowButton(element, mail.selectedId);
    return open ?? element.querySelector<HTMLElement>('[data-id]') ?? element;
  });
  onBeforeUnmount(releaseHome);

  watch(
    () => mail.items,
    (_rows, before) => {
      const shell = document.activeElement?.closest?.('[data-row-id]');
      const id = shell !== null && shell !== undefined && scroller.value?.contains(shell) ? shell.getAttribute('data-row-id') : null;
      focusedIndex = id === null ? null : (before ?? []).findIndex((row) => row.id === id);
    },
    { flush: 'pre' },
  );

  watch(
    () => mail.items,
    (rows) => {
      const index = focusedIndex;
      focusedIndex = null;
      if (index === null || index < 0) return;
      const active = document.activeElement;
      if (active !== null && active !== document.body && active.isConnected) return;
      const next = rows[Math.min(index, rows.length - 1)]?.id;
      const button = next === undefined ? null : rowButton(scroller.value, next);
      (button ?? scroller.value)?.focus({ preventScroll: true });
    },
    { flush: 'post' },
  );

  watch(
    () => mail.selectedId,
    async (id) => {
      const element = scroller.value;
      if (id === null || element === null || element.clientHeight === 0) return;
      // The list follows once the message is on screen: its scroll would lay out and draw the
      // rows that come into view in the way of the message's first paint.
      void afterShown(id).then(() => {
        const index = mail.items.findIndex((row) => row.id === id);
        if (index >= 0 && mail.selectedId === id) reveal(index);
      });
      // With the focus on another row (the one clicked before j or k) two rows
      // would look chosen: the focus moves on to the open row, once it is drawn.
      // So it does from nowhere (<body>, as right after signing in), so that the
      // next Tab starts from the message the keys opened, not from the top.
      const focusedRow = document.activeElement?.closest?.('[data-row-id]');
      const onRow = focusedRow !== null && focusedRow !== undefined && element.contains(focusedRow);
      if (!onRow && !focusIsLost()) return;
      if (onRow && focusedRow.getAttribute('data-row-id') === id) return;
      await afterShown(id);
      await nextTick();
      if (mail.selectedId !== id || (!onRow && !focusIsLost())) return;
      rowButton(element, id)?.focus({ preventScroll: true });
    },
  );
}
