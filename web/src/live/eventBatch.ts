// Frames that arrive together are handled together. The first frame after a
// quiet spell is handled at once; the frames that follow it within a short
// window wait for the window's end and are handled as one batch, and while
// frames keep coming a batch ends every window. So a lone message shows
// without delay, and a burst (a bulk move on another device sends one frame
// per message) changes the page a few times a second instead of once a frame.

/** How long frames after the first are gathered, ms. */
export const BATCH_WINDOW_MS = 100;
/** A batch this long is handled at once, so no one task grows without bound. */
export const BATCH_LIMIT = 500;

export interface EventBatch<T> {
  push(item: T): void;
  /** Hands over what waits now (before a frame that must come after it). */
  flush(): void;
  /** Drops what waits and ends the window (the socket's user is gone). */
  clear(): void;
}

export function createEventBatch<T>(handle: (items: T[]) => void, windowMs = BATCH_WINDOW_MS): EventBatch<T> {
  let waiting: T[] = [];
  let timer: ReturnType<typeof setTimeout> | null = null;

  function flush(): void {
    if (waiting.length === 0) return;
    const items = waiting;
    waiting = [];
    handle(items);
  }

  function open(): void {
    timer = setTimeout(() => {
      timer = null;
      if (waiting.length === 0) return;
      flush();
      // Still coming: the next batch ends a window later.
      open();
    }, windowMs);
  }

  return {
    push(item) {
      if (timer === null) {
        open();
        handle([item]);
        return;
      }
      waiting.push(item);
      if (waiting.length >= BATCH_LIMIT) flush();
    },
    flush,
    clear() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      waiting = [];
    },
  };
}
