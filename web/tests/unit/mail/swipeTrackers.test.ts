import { describe, expect, it } from 'vitest';
import { EdgeSwipeTracker } from '@/mail/EdgeSwipeTracker';
import { RowSwipeTracker } from '@/mail/RowSwipeTracker';

type Step = [number, number];

function rowGesture(open: boolean, steps: Step[]): RowSwipeTracker {
  const tracker = new RowSwipeTracker(300, 300, open);
  for (const [dx, dy] of steps) tracker.move(300 + dx, 300 + dy);
  return tracker;
}

describe('RowSwipeTracker', () => {
  it.each<[string, Step[], string, number]>([
    ['9 px in any direction decides nothing', [[-9, 0], [0, 9], [-6, -6]], 'pending', 0],
    ['10 px right and 12 px up locks vertical', [[10, -12]], 'vertical', 0],
    ['vertical stays vertical for the rest of the gesture', [[10, -12], [-150, -12]], 'vertical', 0],
    ['13 px right and 10 px down locks horizontal', [[13, 10]], 'horizontal', 0],
    ['a swipe left moves the row', [[-12, 2], [-80, 3]], 'horizontal', -80],
    ['the row never passes the panel width', [[-12, 0], [-400, 0]], 'horizontal', -198],
    ['the row never moves right of its place', [[12, 0], [90, 0]], 'horizontal', 0],
  ])('%s', (_name, steps, axis, offset) => {
    const tracker = rowGesture(false, steps);
    expect(tracker.axis).toBe(axis);
    expect(tracker.offset).toBe(offset);
  });

  it.each([
    ['released at -70 px stays open', -70, true],
    ['released at -69 px closes', -69, false],
  ])('%s', (_name, dx, open) => {
    const tracker = rowGesture(false, [[-12, 0], [dx, 0]]);
    expect(tracker.finish()).toEqual({ dragged: true, open });
  });

  it('an open row starts at minus the panel width and closes when swiped back', () => {
    const tracker = rowGesture(true, [[12, 0]]);
    expect(tracker.initial).toBe(-198);
    expect(tracker.offset).toBe(-186);
    tracker.move(300 + 140, 300);
    expect(tracker.finish()).toEqual({ dragged: true, open: false });
  });

  it('a tap is not a drag and leaves a closed row closed', () => {
    expect(rowGesture(false, [[2, 1]]).finish()).toEqual({ dragged: false, open: false });
  });

  it('reports whether the move moved the row', () => {
    const tracker = new RowSwipeTracker(0, 0, false);
    expect(tracker.move(-5, 0)).toBe(false);
    expect(tracker.move(-20, 0)).toBe(true);
  });
});

describe('EdgeSwipeTracker', () => {
  it.each<[string, Step[], boolean]>([
    ['47 px straight right does not open', [[47, 0]], false],
    ['48 px right and 30 px down in a straight line opens', [[10, 6.25], [48, 30]], true],
    ['10 px down first, then right, does not open', [[0, 10], [120, 10]], false],
    ['a move to the left never opens', [[-12, 0], [-80, 0]], false],
    ['steep from the start does not open', [[10, 8], [80, 60]], false],
    ['a long straight swipe opens', [[12, 1], [140, 4]], true],
  ])('%s', (_name, steps, opens) => {
    const tracker = new EdgeSwipeTracker(10, 200);
    for (const [dx, dy] of steps) tracker.move(10 + dx, 200 + dy);
    expect(tracker.finish()).toBe(opens);
  });

  it('distance stays 0 unless the axis is horizontal, and never negative', () => {
    const tracker = new EdgeSwipeTracker(0, 0);
    expect(tracker.move(5, 0)).toBe(false);
    expect(tracker.distance).toBe(0);
    expect(tracker.move(20, 2)).toBe(true);
    expect(tracker.distance).toBe(20);
    tracker.move(-30, 2);
    expect(tracker.distance).toBe(0);
  });
});
