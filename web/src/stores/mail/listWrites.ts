// Writes of the shown list to the offline copy, coalesced. Every read mark
// changes the list, and each write clones the whole list (hundreds of rows)
// into IndexedDB; opening message after message would write it once per open.
// Here a change only marks its view's rows as due: they are written once the
// list has been quiet a moment (or has kept changing for a while), one write at
// a time, always with the last rows of each view.
import type { MessageSummary } from '@/api';
import type { OfflineCache } from './cache';

/** How long the list stays unchanged before its rows are written, ms. */
export const LIST_WRITE_QUIET_MS = 1000;
/** Longest a change waits for a quiet moment before it is written anyway, ms. */
export const LIST_WRITE_MAX_WAIT_MS = 5000;

export interface ListWrites {
  /** Marks `rows` as the rows to store under `key`; a later call for the key replaces them. */
  schedule(key: string, rows: readonly MessageSummary[]): void;
  /** Writes every due list now (the page is hidden or going away, or a fresh page came). */
  flush(): Promise<void>;
  /** Forgets every due list; nothing not yet handed to the database lands later (sign-out). */
  drop(): void;
}

export function createListWrites(cache: Pick<OfflineCache, 'set'>): ListWrites {
  const due = new Map<string, readonly MessageSummary[]>();
  let timer: ReturnType<typeof setTimeout> | undefined;
  let firstDueAt = 0;
  let inFlight: Promise<void> | null = null;
  let generation = 0;

  function writeNow(): Promise<void> {
    clearTimeout(timer);
    timer = undefined;
    if (due.size === 0) return inFlight ?? Promise.resolve();
    const entries = [...due];
    due.clear();
    // The database runs write transactions in the order they are asked for,
    // so a write asked for now lands after any in flight.
    const write: Promise<void> = Promise.all(entries.map(([key, rows]) => cache.set(key, rows))).then(
      () => undefined,
      () => undefined,
    );
    const tracked = write.finally(() => {
      if (inFlight === tracked) inFlight = null;
    });
    inFlight = tracked;
    return tracked;
  }

  async function whenQuiet(): Promise<void> {
    timer = undefined;
    const ours = generation;
    // One write at a time: the rows that came meanwhile go in one write after it.
    while (inFlight !== null) {
      await inFlight;
      if (ours !== generation) return;
    }
    void writeNow();
  }

  return {
    schedule(key, rows) {
      const now = Date.now();
      if (due.size === 0) firstDueAt = now;
      due.set(key, rows);
      clearTimeout(timer);
      const wait = Math.max(0, Math.min(LIST_WRITE_QUIET_MS, firstDueAt + LIST_WRITE_MAX_WAIT_MS - now));
      timer = setTimeout(() => void whenQuiet(), wait);
    },
    flush: writeNow,
    drop() {
      generation += 1;
      clearTimeout(timer);
      timer = undefined;
      due.clear();
    },
  };
}
