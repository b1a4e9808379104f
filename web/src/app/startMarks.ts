// Named moments of a start, set as performance marks once each, so the
// benchmark can read how long every step took (script evaluated, stored
// rows read, mail page mounted, rows rendered, the painted picture of the
// rows handed over to them) against the page's own time origin. The picture
// is painted before any of this runs: index.html marks
// `quorvelle:stored-rows-painted` itself.

export const START_MARKS = {
  script: 'quorvelle:script-evaluated',
  storedRows: 'quorvelle:stored-rows-read',
  mounted: 'quorvelle:mail-page-mounted',
  rows: 'quorvelle:rows-rendered',
  handedOver: 'quorvelle:stored-rows-handed-over',
} as const;

export type StartMark = keyof typeof START_MARKS;

const set = new Set<StartMark>();

/** Marks the moment the first time it is reached; later calls do nothing. */
export function markStart(step: StartMark): void {
  if (set.has(step)) return;
  set.add(step);
  try {
    performance.mark(START_MARKS[step]);
  } catch {
    // No performance timeline: nothing to measure against.
  }
}
