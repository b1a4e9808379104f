// The scroll state of the message list's virtual window: the scroll position
// and visible height the rows follow, and the row pitch, measured on the
// first rendered row once there is one.
import { computed, onBeforeUnmount, onMounted, ref, type Ref } from 'vue';
import { DEFAULT_VIEWPORT_HEIGHT, estimatedPitch, measuredPitch, scrollIntoWindow, type ListScroll } from '@/mail/virtualWindow';

export function useVirtualRows(scroller: Readonly<Ref<HTMLElement | null>>, previewLines: Readonly<Ref<number>>) {
  const scrollTop = ref(0);
  const viewHeight = ref(DEFAULT_VIEWPORT_HEIGHT);
  const measured = ref(0);
  const pitch = computed(() => (measured.value > 0 ? measured.value : estimatedPitch(previewLines.value)));
  // Handed to the rows as refs, so that only the rows render again as the list scrolls.
  const scroll: ListScroll = { top: scrollTop, height: viewHeight };

  let rowObserver: ResizeObserver | null = null;
  let measuredRow: Element | null = null;
  let sizeObserver: ResizeObserver | null = null;

  // Every scrolled frame brings another first row; one measured row is enough
  // while it stays in the document, so it is watched until it leaves.
  function observeFirstRow(element: unknown): void {
    const row = element instanceof Element ? element : null;
    if (row === null || row === measuredRow || measuredRow?.isConnected === true) return;
    if (measuredRow !== null) rowObserver?.unobserve(measuredRow);
    measuredRow = row;
    rowObserver?.observe(row);
  }

  /** Follows the scroller; false while it is hidden (no height), when nothing moved. */
  function scrolled(): boolean {
    const element = scroller.value;
    if (element === null || element.clientHeight === 0) return false;
    scrollTop.value = element.scrollTop;
    return true;
  }

  /** Scrolls row `index` into view when it is not fully visible. */
  function reveal(index: number): void {
    const element = scroller.value;
    if (element === null || element.clientHeight === 0) return;
    const target = scrollIntoWindow(index, pitch.value, element.scrollTop, element.clientHeight);
    if (target === null) return;
    element.scrollTop = target;
    scrollTop.value = element.scrollTop;
  }

  function toTop(): void {
    if (scroller.value !== null) scroller.value.scrollTop = 0;
    scrollTop.value = 0;
  }

  onMounted(() => {
    rowObserver = new ResizeObserver((entries) => {
      const entry = entries[entries.length - 1];
      if (entry === undefined) return;
      const height = entry.borderBoxSize?.[0]?.blockSize ?? entry.target.getBoundingClientRect().height;
      measured.value = measuredPitch(measured.value, height);
    });
    if (measuredRow !== null) rowObserver.observe(measuredRow);
    sizeObserver = new ResizeObserver(() => {
      if (scroller.value !== null && scroller.value.clientHeight > 0) viewHeight.value = scroller.value.clientHeight;
    });
    if (scroller.value !== null) {
      sizeObserver.observe(scroller.value);
      if (scroller.value.clientHeight > 0) viewHeight.value = scroller.value.clientHeight;
    }
  });

  onBeforeUnmount(() => {
    sizeObserver?.disconnect();
    rowObserver?.disconnect();
    rowObserver = null;
    measuredRow = null;
  });

  return { scroll, pitch, observeFirstRow, scrolled, reveal, toTop };
}
