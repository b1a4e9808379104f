// When the reader has an opened message's document on screen. What an open
// does besides showing the message (marking it read, asking for its
// conversation, writing the address) waits for that, so that nothing stands
// between the key press and the message painted. With no reader on the page
// (a phone showing the list, the store's own tests) nothing waits.
import { readonly, shallowRef } from 'vue';

/** How long work waits at most for a message that is not shown (it failed to load, or another came first). */
export const SHOWN_WAIT_MS = 400;

let readers = 0;
const waiting = new Map<string, Set<() => void>>();
let latest: string | null = null;
const opening = shallowRef(false);

/** Whether the message opened last is still on its way to the screen (always false without a reader). */
export const openOnItsWay = readonly(opening);

/** Whether a reader is on the page. */
export function readerOnPage(): boolean {
  return readers > 0;
}

function waitingChanged(): void {
  opening.value = latest !== null && waiting.has(latest);
}

/** A reader is on the page until the returned remover is called. */
export function readerMounted(): () => void {
  readers += 1;
  let removed = false;
  return () => {
    if (removed) return;
    removed = true;
    readers -= 1;
  };
}

/** The reader painted the message's document. */
export function messageShown(id: string): void {
  const runs = waiting.get(id);
  if (runs === undefined) return;
  waiting.delete(id);
  for (const run of runs) run();
  waitingChanged();
}

/** Settles once the message is shown, or after `SHOWN_WAIT_MS`; at once without a reader. */
export function afterShown(id: string): Promise<void> {
  if (readers === 0) return Promise.resolve();
  return new Promise((resolve) => {
    const runs = waiting.get(id) ?? new Set<() => void>();
    const run = () => {
      clearTimeout(timer);
      runs.delete(run);
      if (runs.size === 0 && waiting.get(id) === runs) waiting.delete(id);
      waitingChanged();
      resolve();
    };
    const timer = setTimeout(run, SHOWN_WAIT_MS);
    runs.add(run);
    waiting.set(id, runs);
    latest = id;
    waitingChanged();
  });
}
