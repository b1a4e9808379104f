// Arithmetic of the folder lists' virtual windows (the sidebar's blocks and
// the move dialog): rows are placed at computed offsets, only those near the
// visible area exist in the document, and a few rows that must not leave it
// (the focused one, the active one, the one whose menu is open) are kept
// wherever they are. The rendered rows stay in list order, so the document's
// order is the order a screen reader and the Tab key follow.

/** Rows rendered beyond each edge of the visible area. */
export const FOLDER_OVERSCAN = 10;

/** Visible height assumed until the scroller has been measured. */
export const DEFAULT_FOLDER_VIEW = 800;

/**
 * Offsets of `count` rows whose heights `heightOf` gives: entry i is the top of
 * row i, entry `count` the height of them all.
 */
export function rowOffsets(count: number, heightOf: (index: number) => number): Float64Array {
  const offsets = new Float64Array(count + 1);
  for (let i = 0; i < count; i += 1) offsets[i + 1] = offsets[i]! + heightOf(i);
  return offsets;
}

/** The last row whose top is at or above `y` (0 for none). */
function rowAt(offsets: Float64Array, y: number): number {
  let low = 0;
  let high = offsets.length - 2;
  if (high < 0) return 0;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (offsets[middle]! <= y) low = middle;
    else high = middle - 1;
  }
  return low;
}

export interface RowSpan {
  start: number;
  /** One past the last. */
  end: number;
}

/** The rows that meet the visible part [top, top + height), with the overscan on each side. */
export function rowsInView(offsets: Float64Array, top: number, height: number, overscan = FOLDER_OVERSCAN): RowSpan {
  const count = offsets.length - 1;
  if (count <= 0) return { start: 0, end: 0 };
  const first = rowAt(offsets, Math.max(0, top));
  const last = rowAt(offsets, Math.max(0, top + height));
  return { start: Math.max(0, first - overscan), end: Math.min(count, last + 1 + overscan) };
}

/** The rows of the span and the kept ones (indices out of range ignored), ascending, each once. */
export function renderedRows(span: RowSpan, count: number, kept: Iterable<number>): number[] {
  const rows: number[] = [];
  for (let i = span.start; i < span.end; i += 1) rows.push(i);
  const extra = [...kept].filter((index) => index >= 0 && index < count && (index < span.start || index >= span.end));
  if (extra.length === 0) return rows;
  return [...new Set(extra)].concat(rows).sort((a, b) => a - b);
}

/**
 * Where to scroll so that row `index` is fully visible, or null when it
 * already is (the scroll position is then left alone).
 */
export function revealRow(offsets: Float64Array, index: number, scrollTop: number, height: number): number | null {
  if (index < 0 || index >= offsets.length - 1) return null;
  const top = offsets[index]!;
  const bottom = offsets[index + 1]!;
  if (top < scrollTop) return top;
  if (bottom > scrollTop + height) return bottom - height;
  return null;
}
