// The scroll state the sidebar's folder rows follow: the scroller's position
// and visible height, where each mailbox's rows begin inside it, and the row
// pitch, measured on a rendered row. Positions are read on scroll and after
// the browser's own layout (resize observers), never by forcing one.
import { onBeforeUnmount, onMounted, ref, shallowRef, type Ref } from 'vue';
import { DEFAULT_FOLDER_VIEW } from '@/mail/folderWindow';

/** A folder row's pitch until one has been measured: the wide layout's 36 px. */
export const DEFAULT_FOLDER_PITCH = 36;

export interface FolderScroll {
  top: Readonly<Ref<number>>;
  height: Readonly<Ref<number>>;
  pitch: Readonly<Ref<number>>;
  /** Per mailbox id, the top of its rows inside the scrolled content, px. */
  blockTops: Readonly<Ref<ReadonlyMap<string, number>>>;
  onScroll: () => void;
  /** Watches this row for the pitch, while it stays in the document. */
  observeRow: (element: Element | null) => void;
  /** Scrolls the given span of the content into view when it is not fully visible. */
  reveal: (top: number, bottom: number) => void;
}

export function useFolderScroll(
  scroller: Readonly<Ref<HTMLElement | null>>,
  content: Readonly<Ref<HTMLElement | null>>,
): FolderScroll {
  const top = ref(0);
  const height = ref(DEFAULT_FOLDER_VIEW);
  const pitch = ref(DEFAULT_FOLDER_PITCH);
  const blockTops = shallowRef<ReadonlyMap<string, number>>(new Map());
  let layoutObserver: ResizeObserver | null = null;
  let rowObserver: ResizeObserver | null = null;
  let measuredRow: Element | null = null;

  function measureBlocks(): void {
    const element = scroller.value;
    if (element === null) return;
    if (element.clientHeight > 0) height.value = element.clientHeight;
    const tops = new Map<string, number>();
    let changed = false;
    for (const list of element.querySelectorAll<HTMLElement>('[data-folder-rows]')) {
      const id = list.dataset.folderRows ?? '';
      tops.set(id, list.offsetTop);
      if (blockTops.value.get(id) !== list.offsetTop) changed = true;
    }
    if (changed || tops.size !== blockTops.value.size) blockTops.value = tops;
  }

  function onScroll(): void {
    const element = scroller.value;
    if (element !== null) top.value = element.scrollTop;
  }

  function observeRow(element: Element | null): void {
    if (element === null || element === measuredRow || measuredRow?.isConnected === true) return;
    if (measuredRow !== null) rowObserver?.unobserve(measuredRow);
    measuredRow = element;
    rowObserver?.observe(element);
  }

  function reveal(from: number, to: number): void {
    const element = scroller.value;
    if (element === null || element.clientHeight === 0) return;
    const visible = element.clientHeight;
    if (from < element.scrollTop) element.scrollTop = from;
    else if (to > element.scrollTop + visible) element.scrollTop = to - visible;
    else return;
    top.value = element.scrollTop;
  }

  onMounted(() => {
    measureBlocks();
    onScroll();
    if (typeof ResizeObserver === 'undefined') return;
    layoutObserver = new ResizeObserver(() => measureBlocks());
    if (scroller.value !== null) layoutObserver.observe(scroller.value);
    if (content.value !== null) layoutObserver.observe(content.value);
    rowObserver = new ResizeObserver((entries) => {
      const entry = entries[entries.length - 1];
      if (entry === undefined) return;
      const measured = entry.borderBoxSize?.[0]?.blockSize ?? entry.target.getBoundingClientRect().height;
      // A hidden row (the drawer closed) measures nothing; half a pixel is noise.
      if (measured > 20 && Math.abs(measured - pitch.value) > 0.5) pitch.value = measured;
    });
    if (measuredRow !== null) rowObserver.observe(measuredRow);
  });

  onBeforeUnmount(() => {
    layoutObserver?.disconnect();
    rowObserver?.disconnect();
    layoutObserver = null;
    rowObserver = null;
    measuredRow = null;
  });

  return { top, height, pitch, blockTops, onScroll, observeRow, reveal };
}
