// A moment when the page has nothing else to do. A next page of the list lands
// while the user scrolls; taking it in (new rows, a longer list, the window
// computed again) inside the frame that happens to be due would cost that
// frame, so it waits for the browser's idle time after a frame, at most a
// little while.

/** Longest wait for an idle moment before a page is taken in anyway, ms. */
export const IDLE_WAIT_MS = 120;

/**
 * A promise settled at the next idle moment, or null where the browser has no
 * idle callbacks: the caller then goes on at once, as before.
 */
export function whenIdle(): Promise<void> | null {
  if (typeof requestIdleCallback !== 'function') return null;
  return new Promise((resolve) => {
    requestIdleCallback(() => resolve(), { timeout: IDLE_WAIT_MS });
  });
}
