import { afterEach, describe, expect, it, vi } from 'vitest';
import { afterShown, messageShown, readerMounted, SHOWN_WAIT_MS } from '@/mail/shown';

afterEach(() => vi.useRealTimers());

async function settledAfter(promise: Promise<void>, ms: number): Promise<boolean> {
  let settled = false;
  void promise.then(() => (settled = true));
  await vi.advanceTimersByTimeAsync(ms);
  return settled;
}

describe('work that waits for a message on screen', () => {
  it('runs at once when no reader is on the page', async () => {
    vi.useFakeTimers();
    expect(await settledAfter(afterShown('m1'), 0)).toBe(true);
  });

  it('runs when the reader shows that message, not another', async () => {
    vi.useFakeTimers();
    const unmount = readerMounted();
    const waiting = afterShown('m1');
    messageShown('m2');
    expect(await settledAfter(waiting, 0)).toBe(false);
    messageShown('m1');
    expect(await settledAfter(waiting, 0)).toBe(true);
    unmount();
  });

  it('runs after the longest wait when the message is never shown', async () => {
    vi.useFakeTimers();
    const unmount = readerMounted();
    const waiting = afterShown('m3');
    expect(await settledAfter(waiting, SHOWN_WAIT_MS - 1)).toBe(false);
    expect(await settledAfter(waiting, 1)).toBe(true);
    unmount();
  });

  it('lets every waiter of one message go, and forgets them', async () => {
    vi.useFakeTimers();
    const unmount = readerMounted();
    const first = afterShown('m4');
    const second = afterShown('m4');
    messageShown('m4');
    expect(await settledAfter(Promise.all([first, second]).then(() => {}), 0)).toBe(true);
    const third = afterShown('m4');
    expect(await settledAfter(third, 0)).toBe(false);
    unmount();
    unmount();
    expect(await settledAfter(afterShown('m5'), 0)).toBe(true);
    await vi.advanceTimersByTimeAsync(SHOWN_WAIT_MS);
  });
});
