// Follows one touch gesture that starts at the page's left edge: a swipe to
// the right opens the folder drawer.

import { AXIS_LOCK_DISTANCE, type SwipeAxis } from './RowSwipeTracker';

/** How far from the page's left edge an edge swipe may start, px. */
export const EDGE_START_ZONE = 24;

/** How far right an edge swipe must go to open the drawer, px. */
export const EDGE_OPEN_DISTANCE = 48;

export class EdgeSwipeTracker {
  readonly x: number;
  readonly y: number;
  axis: SwipeAxis = 'pending';
  distance = 0;

  constructor(x: number, y: number) {
    this.x = x;
    this.y = y;
  }

  /** Reports whether the gesture is a horizontal one. */
  move(x: number, y: number): boolean {
    const dx = x - this.x;
    const dy = y - this.y;
    if (this.axis === 'pending' && Math.max(Math.abs(dx), Math.abs(dy)) >= AXIS_LOCK_DISTANCE) {
      this.axis = dx > 0 && dx > 1.4 * Math.abs(dy) ? 'horizontal' : 'vertical';
    }
    this.distance = this.axis === 'horizontal' ? Math.max(0, dx) : 0;
    return this.axis === 'horizontal';
  }

  /** Whether the finished gesture opens the drawer. */
  finish(): boolean {
    return this.axis === 'horizontal' && this.distance >= EDGE_OPEN_DISTANCE;
  }
}
