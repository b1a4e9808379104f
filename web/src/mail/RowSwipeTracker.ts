// Follows one touch or pen gesture on a list row: the row slides left to
// uncover its action panel once the gesture has shown itself horizontal.

export type SwipeAxis = 'pending' | 'horizontal' | 'vertical';

/** Width of a row's swipe panel, px. */
export const ROW_SWIPE_WIDTH = 198;

/** Movement after which the gesture's direction is decided, px. */
export const AXIS_LOCK_DISTANCE = 10;

export interface RowSwipeResult {
  /** The gesture moved the row (its axis was horizontal). */
  dragged: boolean;
  /** The panel stays open. */
  open: boolean;
}

export class RowSwipeTracker {
  readonly width: number;
  readonly startX: number;
  readonly startY: number;
  readonly initial: number;
  axis: SwipeAxis = 'pending';
  offset: number;

  constructor(x: number, y: number, open: boolean, width = ROW_SWIPE_WIDTH) {
    this.width = width;
    this.startX = x;
    this.startY = y;
    this.initial = open ? -width : 0;
    this.offset = this.initial;
  }

  /** Reports true while the gesture moves the row. */
  move(x: number, y: number): boolean {
    const dx = x - this.startX;
    const dy = y - this.startY;
    if (this.axis === 'pending' && Math.max(Math.abs(dx), Math.abs(dy)) >= AXIS_LOCK_DISTANCE) {
      this.axis = Math.abs(dx) > 1.25 * Math.abs(dy) ? 'horizontal' : 'vertical';
    }
    if (this.axis !== 'horizontal') return false;
    this.offset = Math.min(0, Math.max(-this.width, this.initial + dx));
    return true;
  }

  finish(): RowSwipeResult {
    return { dragged: this.axis === 'horizontal', open: this.offset < -0.35 * this.width };
  }
}
