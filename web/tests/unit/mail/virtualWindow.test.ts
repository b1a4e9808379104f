import { describe, expect, it } from 'vitest';
import { estimatedPitch, measuredPitch, scrollIntoWindow, virtualWindow } from '@/mail/virtualWindow';

describe('row pitch', () => {
  it.each([
    [undefined, 86],
    [0, 56],
    [1, 71],
    [2, 86],
    [3, 101],
  ])('previewLines %s is estimated at %i px', (lines, pitch) => {
    expect(estimatedPitch(lines)).toBe(pitch);
  });

  it.each([
    ['no pitch yet, a real row', 0, 84, 86],
    ['a row of 18 px is no row', 0, 18, 0],
    ['exactly 20 px with the gap is still too small', 0, 18, 0],
    ['a change of half a pixel is noise', 86, 84.5, 86],
    ['a change of 0.6 px is taken', 86, 84.6, 86.6],
    ['a row smaller than the estimate', 86, 60, 62],
  ])('%s', (_name, current, height, next) => {
    expect(measuredPitch(current, height)).toBeCloseTo(next, 5);
  });
});

describe('virtual window', () => {
  it.each([
    // S, H, N, P → start, end, top, bottom
    ['at the top', 0, 800, 10_000, 86, 0, 18, 0, (10_000 - 18) * 86],
    ['scrolled into the middle', 8600, 800, 10_000, 86, 92, 118, 92 * 86, (10_000 - 118) * 86],
    ['at the very end', 10_000 * 86 - 800, 800, 10_000, 86, 9982, 10_000, 9982 * 86, 0],
    ['fewer rows than the screen holds', 0, 800, 5, 86, 0, 5, 0, 0],
    ['an empty list', 0, 800, 0, 86, 0, 0, 0, 0],
    ['a scroll position past the end (rows just removed)', 50_000, 800, 10, 86, 10, 10, 860, 0],
    ['a half-row offset', 43, 900, 100, 86, 0, 19, 0, 81 * 86],
  ])('%s', (_name, S, H, N, P, start, end, top, bottom) => {
    expect(virtualWindow(S, H, N, P)).toEqual({ start, end, top, bottom });
  });

  it('never renders more than the visible rows plus 16, wherever it is scrolled', () => {
    const P = 86;
    const H = 900;
    const visible = Math.ceil(H / P) + 1;
    for (let S = 0; S < 10_000 * P; S += 7919) {
      const { start, end } = virtualWindow(S, H, 10_000, P);
      expect(end - start).toBeLessThanOrEqual(visible + 16);
    }
  });
});

describe('keeping the open row in view', () => {
  it.each([
    ['above the window scrolls to its top', 5, 86, 1000, 800, 430],
    ['below the window scrolls it up to the bottom edge', 20, 86, 0, 800, 21 * 86 - 800],
    ['inside the window stays', 3, 86, 0, 800, null],
    ['partly cut at the bottom scrolls', 9, 86, 0, 800, 10 * 86 - 800],
  ])('%s', (_name, index, P, S, H, expected) => {
    expect(scrollIntoWindow(index, P, S, H)).toBe(expected);
  });
});
