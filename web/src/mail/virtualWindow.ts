// Arithmetic of the message list's virtual window: only the rows near the
// visible area exist in the document, all sized by one row pitch.
import type { Ref } from 'vue';

/** What the rendered rows follow, as refs, so that only they render again as the list scrolls. */
export interface ListScroll {
  /** The scroller's scroll position, px. */
  top: Readonly<Ref<number>>;
  /** The scroller's visible height, px. */
  height: Readonly<Ref<number>>;
}

/** Rows rendered beyond each edge of the visible area. */
export const OVERSCAN = 8;

/** Space between two rows, added to a row's measured height. */
export const ROW_GAP = 2;

/** Visible height assumed until the scroller has been measured. */
export const DEFAULT_VIEWPORT_HEIGHT = 800;

/** The pitch a row is expected to take before one has been measured. */
export function estimatedPitch(previewLines: number | undefined): number {
  const lines = previewLines ?? 2;
  return 46 + 15 * lines + 8 + ROW_GAP;
}

/**
 * The pitch after measuring a row of the given height: a height of 20 px or
 * less is not a real row, and changes of half a pixel are noise.
 */
export function measuredPitch(current: number, rowHeight: number): number {
  const next = rowHeight + ROW_GAP;
  if (next <= 20) return current;
  return Math.abs(next - current) > 0.5 ? next : current;
}

export interface WindowRange {
  /** First rendered row. */
  start: number;
  /** One past the last rendered row. */
  end: number;
  /** Height of the spacer above the rendered rows, px. */
  top: number;
  /** Height of the spacer below them, px. */
  bottom: number;
}

/** The rows to render for scroll position S, visible height H, N rows and pitch P. */
export function virtualWindow(scrollTop: number, height: number, count: number, pitch: number): WindowRange {
  if (count <= 0 || pitch <= 0) return { start: 0, end: 0, top: 0, bottom: 0 };
  const start = Math.min(count, Math.max(0, Math.floor(scrollTop / pitch) - OVERSCAN));
  const end = Math.max(start, Math.min(count, Math.ceil((scrollTop + height) / pitch) + OVERSCAN));
  return { start, end, top: start * pitch, bottom: Math.max(0, (count - end) * pitch) };
}

/**
 * Where to scroll so that row `index` is fully visible, or null when it
 * already is (the scroll position is then left alone).
 */
export function scrollIntoWindow(index: number, pitch: number, scrollTop: number, height: number): number | null {
  const top = index * pitch;
  if (top < scrollTop) return top;
  if (top + pitch > scrollTop + height) return top + pitch - height;
  return null;
}
