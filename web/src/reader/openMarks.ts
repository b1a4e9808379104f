// Named moments of opening a message, for the reader's benchmarks: the store
// has the message, its document is built, the reader is rendered with it.
// Marked only while a benchmark asks for them (`__quorvelleOpenMarks` set on
// the page), so that a long session keeps no timeline of its opens.
export const OPEN_MARKS = {
  store: 'quorvelle:open-store',
  built: 'quorvelle:open-built',
  rendered: 'quorvelle:open-rendered',
} as const;

export type OpenMark = keyof typeof OPEN_MARKS;

export function markOpen(step: OpenMark): void {
  if ((globalThis as { __quorvelleOpenMarks?: boolean }).__quorvelleOpenMarks !== true) return;
  performance.mark(OPEN_MARKS[step]);
}
