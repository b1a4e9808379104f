// The one row of the list whose swipe panel is open: a swipe on another row,
// a scroll, a change of view or a press anywhere outside that row shuts it.
import { onBeforeUnmount, onMounted, ref } from 'vue';

export function useSwipePanel() {
  const swipeRowId = ref<string | null>(null);

  function onSwipe(id: string, open: boolean): void {
    if (open) swipeRowId.value = id;
    else if (swipeRowId.value === id) swipeRowId.value = null;
  }

  function shut(): void {
    swipeRowId.value = null;
  }

  function onDocumentPointerDown(event: PointerEvent): void {
    const open = swipeRowId.value;
    if (open === null) return;
    const target = event.target instanceof Element ? event.target : null;
    const shell = target?.closest('[data-row-id]');
    if (shell?.getAttribute('data-row-id') !== open) swipeRowId.value = null;
  }

  onMounted(() => document.addEventListener('pointerdown', onDocumentPointerDown, { capture: true }));
  onBeforeUnmount(() => document.removeEventListener('pointerdown', onDocumentPointerDown, { capture: true }));

  return { swipeRowId, onSwipe, shut };
}
