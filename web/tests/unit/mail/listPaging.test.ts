import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ListPager, RETRY_PAUSE_MS, SCROLL_RETRY_GAP_MS, sentinelInRange, type PagingSource } from '@/mail/listPaging';

// A store of `pages` pages; the sentinel stays in range for as long as the
// test says (a short list never pushes it out).
function setup(options: { pages: number; near?: () => boolean; failures?: number[] }) {
  let loaded = 1;
  let calls = 0;
  const failures = new Set(options.failures ?? []);
  const source: PagingSource & { loading: boolean } = {
    loading: false,
    get canLoadMore() {
      return loaded < options.pages;
    },
    async loadMore() {
      calls += 1;
      source.loading = true;
      await Promise.resolve();
      source.loading = false;
      if (failures.delete(calls)) throw new Error('network error');
      loaded += 1;
    },
  };
  const pager = new ListPager(source, {
    sentinelNear: options.near ?? (() => true),
    afterRender: () => Promise.resolve(),
    now: () => Date.now(),
    setTimer: (run, ms) => setTimeout(run, ms),
    clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  });
  return { pager, calls: () => calls, loaded: () => loaded };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('paging while the sentinel never leaves its range', () => {
  it('keeps asking after each page until the last one', async () => {
    const { pager, calls, loaded } = setup({ pages: 4 });
    pager.sentinelEntered();
    await vi.runAllTimersAsync();
    expect(loaded()).toBe(4);
    expect(calls()).toBe(3);
  });

  it('stops asking once the sentinel has left the range', async () => {
    let near = true;
    const { pager, loaded } = setup({ pages: 10, near: () => near });
    pager.sentinelEntered();
    await Promise.resolve();
    near = false;
    await vi.runAllTimersAsync();
    expect(loaded()).toBe(2);
  });

  it('a finished first page with the sentinel in range asks for the next one', async () => {
    const { pager, loaded } = setup({ pages: 2 });
    await pager.loadFinished();
    await vi.runAllTimersAsync();
    expect(loaded()).toBe(2);
  });

  it('asks nothing without a further page', async () => {
    const { pager, calls } = setup({ pages: 1 });
    pager.sentinelEntered();
    await pager.loadFinished();
    await vi.runAllTimersAsync();
    expect(calls()).toBe(0);
  });
});

describe('after a failed page', () => {
  it('does not ask again at once, but after a pause', async () => {
    const { pager, calls, loaded } = setup({ pages: 3, failures: [1] });
    pager.sentinelEntered();
    await vi.advanceTimersByTimeAsync(0);
    await pager.loadFinished();
    await vi.advanceTimersByTimeAsync(RETRY_PAUSE_MS - 1);
    expect(calls()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    await vi.runAllTimersAsync();
    expect(calls()).toBe(3);
    expect(loaded()).toBe(3);
  });

  it('a scroll asks again, but not twice within the gap', async () => {
    const { pager, calls } = setup({ pages: 5, failures: [1, 2, 3] });
    pager.sentinelEntered();
    await vi.advanceTimersByTimeAsync(0);
    pager.scrolled();
    expect(calls()).toBe(1);
    await vi.advanceTimersByTimeAsync(SCROLL_RETRY_GAP_MS);
    pager.scrolled();
    pager.scrolled();
    expect(calls()).toBe(2);
  });

  it('a service that keeps failing is asked at most once per pause', async () => {
    const { pager, calls } = setup({ pages: 5, failures: Array.from({ length: 50 }, (_, i) => i + 1) });
    pager.sentinelEntered();
    await vi.advanceTimersByTimeAsync(RETRY_PAUSE_MS * 5 + 10);
    expect(calls()).toBeLessThanOrEqual(6);
    expect(calls()).toBeGreaterThanOrEqual(5);
  });

  it('a new view forgets the failure', async () => {
    const { pager, calls } = setup({ pages: 3, failures: [1] });
    pager.sentinelEntered();
    await vi.advanceTimersByTimeAsync(0);
    pager.viewChanged();
    await pager.loadFinished();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls()).toBe(3);
  });

  it('a stopped pager asks nothing more', async () => {
    const { pager, calls } = setup({ pages: 3, failures: [1] });
    pager.sentinelEntered();
    await vi.advanceTimersByTimeAsync(0);
    pager.stop();
    await vi.runAllTimersAsync();
    expect(calls()).toBe(1);
  });
});

describe('the sentinel range', () => {
  // The scroller shows 0..900; a fast scroll must find the next page asked for
  // while more than two screens of rows are still below the visible area.
  const visible = { top: 0, bottom: 900 };
  it.each([
    ['just below the visible rows', 950, true],
    ['two screens below', 900 + 1800, true],
    ['2,300 px below', 900 + 2300, true],
    ['far below', 900 + 2500, false],
    ['far above', -2600, false],
  ])('%s', (_name, top, near) => {
    expect(sentinelInRange(visible, { top, bottom: top + 40 })).toBe(near);
  });

  it('a hidden scroller (no height) never counts as near', () => {
    expect(sentinelInRange({ top: 0, bottom: 0 }, { top: 0, bottom: 40 })).toBe(false);
  });
});
