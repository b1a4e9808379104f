import { describe, expect, it } from 'vitest';
import { renderedRows, revealRow, rowOffsets, rowsInView } from '@/mail/folderWindow';

// Rows of 30 px, every third one 45 px (a move row with its path).
const offsets = rowOffsets(100, (index) => (index % 3 === 2 ? 45 : 30));

describe('folder list windows', () => {
  it('places each row below the ones before it', () => {
    expect([...offsets.slice(0, 5)]).toEqual([0, 30, 60, 105, 135]);
    expect(offsets[100]).toBe(33 * 105 + 30);
  });

  it.each([
    ['the top', 0, 100, 0, { start: 0, end: 3 }],
    ['the middle', 1050, 100, 0, { start: 30, end: 33 }],
    ['with the overscan', 1050, 100, 2, { start: 28, end: 35 }],
    ['past the end', 10_000, 100, 2, { start: 97, end: 100 }],
    ['above the top (a block further down)', -500, 100, 2, { start: 0, end: 3 }],
  ])('the rows in view at %s', (_name, top, height, overscan, span) => {
    expect(rowsInView(offsets, top, height, overscan)).toEqual(span);
  });

  it('nothing for no rows', () => {
    expect(rowsInView(rowOffsets(0, () => 30), 0, 500)).toEqual({ start: 0, end: 0 });
  });

  it('keeps the kept rows in list order, each once, and ignores those out of range', () => {
    expect(renderedRows({ start: 10, end: 13 }, 100, [50, 2, 11, 2, -1, 100])).toEqual([2, 10, 11, 12, 50]);
    expect(renderedRows({ start: 0, end: 2 }, 100, [])).toEqual([0, 1]);
  });

  it.each([
    ['above the view: to its top', 3, 200, 100, 105],
    ['below the view: its bottom to the view bottom', 10, 0, 100, 375 - 100],
    ['in view: left alone', 4, 100, 100, null],
    ['out of range', 100, 0, 100, null],
  ])('revealing a row %s', (_name, index, scrollTop, height, target) => {
    expect(revealRow(offsets, index, scrollTop, height)).toBe(target);
  });
});
