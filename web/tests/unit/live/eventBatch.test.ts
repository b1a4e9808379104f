import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BATCH_LIMIT, BATCH_WINDOW_MS, createEventBatch } from '@/live/eventBatch';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function batches() {
  const handled: number[][] = [];
  const batch = createEventBatch<number>((items) => handled.push(items));
  return { handled, batch };
}

describe('frames gathered into batches', () => {
  it('hands a lone frame over at once, and the frames after it at the end of the window, together', () => {
    const { handled, batch } = batches();
    batch.push(1);
    expect(handled).toEqual([[1]]);
    batch.push(2);
    batch.push(3);
    vi.advanceTimersByTime(BATCH_WINDOW_MS - 1);
    expect(handled).toEqual([[1]]);
    vi.advanceTimersByTime(1);
    expect(handled).toEqual([[1], [2, 3]]);
  });

  it('while frames keep coming ends a batch every window; after a quiet window the next frame is at once again', () => {
    const { handled, batch } = batches();
    batch.push(1);
    batch.push(2);
    vi.advanceTimersByTime(BATCH_WINDOW_MS);
    batch.push(3);
    batch.push(4);
    vi.advanceTimersByTime(BATCH_WINDOW_MS);
    expect(handled).toEqual([[1], [2], [3, 4]]);
    vi.advanceTimersByTime(BATCH_WINDOW_MS);
    batch.push(5);
    expect(handled).toEqual([[1], [2], [3, 4], [5]]);
  });

  it('hands over a batch that reaches the limit at once, and what waits when asked', () => {
    const { handled, batch } = batches();
    batch.push(0);
    for (let i = 1; i <= BATCH_LIMIT + 2; i += 1) batch.push(i);
    expect(handled.map((items) => items.length)).toEqual([1, BATCH_LIMIT]);
    batch.flush();
    expect(handled.at(-1)).toEqual([BATCH_LIMIT + 1, BATCH_LIMIT + 2]);
    vi.advanceTimersByTime(BATCH_WINDOW_MS);
    expect(handled).toHaveLength(3);
  });

  it('drops what waits when cleared', () => {
    const { handled, batch } = batches();
    batch.push(1);
    batch.push(2);
    batch.clear();
    vi.advanceTimersByTime(BATCH_WINDOW_MS * 2);
    expect(handled).toEqual([[1]]);
    batch.push(3);
    expect(handled).toEqual([[1], [3]]);
  });
});
