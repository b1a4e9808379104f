// The context menu of the list's rows: one menu for the whole list, aimed at
// the row the right click (or long press) landed on. A touch or pen press
// leaves the menu to the row's own long-press handling.
import { computed, onBeforeUnmount, onMounted, ref } from 'vue';
import type { MailStore } from '@/stores/mail';

export function useRowContextMenu(mail: MailStore, onOpenChange: (open: boolean) => void) {
  const menuRowId = ref<string | null>(null);
  const menuShown = ref(false);
  const touchPress = ref(false);
  const menuRow = computed(() => (menuRowId.value === null ? null : (mail.items.find((row) => row.id === menuRowId.value) ?? null)));

  function onRowContextMenu(event: MouseEvent): void {
    const shell = event.target instanceof Element ? event.target.closest('[data-row-id]') : null;
    // Outside a row (a spacer) the browser keeps its own menu and ours stays shut.
    if (shell === null) {
      event.stopPropagation();
      return;
    }
    menuRowId.value = shell.getAttribute('data-row-id');
  }

  function onMenuOpen(open: boolean): void {
    menuShown.value = open;
    onOpenChange(open);
  }

  function onDocumentPointerDown(event: PointerEvent): void {
    touchPress.value = event.pointerType === 'touch' || event.pointerType === 'pen';
  }

  onMounted(() => document.addEventListener('pointerdown', onDocumentPointerDown, { capture: true }));
  onBeforeUnmount(() => document.removeEventListener('pointerdown', onDocumentPointerDown, { capture: true }));

  /** The row whose menu is open, for its highlight. */
  const openRowId = computed(() => (menuShown.value ? menuRowId.value : null));

  return { menuRow, touchPress, openRowId, onRowContextMenu, onMenuOpen };
}
