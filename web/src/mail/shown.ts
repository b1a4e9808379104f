// When the reader has an opened message's document on screen. What an open
// does besides showing the message (marking it read, asking for its
// conversation, writing the address) waits for that, so that nothing stands
// between the key press and the message painted. With no reader on the page
// (a phone showing the list, the store's own tests) nothing waits.
import { shallowRef, type Ref } from 'vue';

/** How long work waits at most for a message that is not shown (it failed to load, or another came first). */
export const SHOWN_WAIT_MS = 400;

let readers = 0;
const framed = shallowRef<string | null>(null);

/** The message whose document the reader's frame has taken up (loaded; painted with the next frame). */
export const framedMessage: Readonly<Ref<string | null>> = framed;

/** The reader's frame has taken up the message's document. */
export function messageFramed(id: string | null): void {
  framed.value = id;
}

// The list's highlight while a held message is on its way to the screen: the
// row of the message on screen, until the new one is painted. Painted in the
// same frame as the reader, the two far-apart regions would be drawn as one
// rectangle that takes in most of the window.
const highlightHold = shallowRef<{ row: string | null; until: string } | null>(null);
let holdTimer: ReturnType<typeof setTimeout> | undefined;

function releaseHighlight(): void {
  clearTimeout(holdTimer);
  holdTimer = undefined;
  highlightHold.value = null;
}

/**
 * Keeps the list's highlight on `row` until the message `until` is shown (at
 * most `SHOWN_WAIT_MS`); a hold already running keeps the row it holds.
 * Nothing is held without a reader on the page.
 */
export function holdHighlight(row: string | null, until: string): void {
  if (readers === 0) return;
  const held = highlightHold.value?.row ?? row;
  clearTimeout(holdTimer);
  highlightHold.value = { row: held, until };
  holdTimer = setTimeout(releaseHighlight, SHOWN_WAIT_MS);
}

/** The row the list highlights for the open message `selected`. */
export function openOnScreen(selected: string | null): string | null {
  const hold = highlightHold.value;
  return hold === null || hold.until !== selected ? selected : hold.row;
}

const waiting = new Map<string, Set<() => void>>();

/** A reader is on the page until the returned remover is called. */
export function readerMounted(): () => void {
  readers += 1;
  let removed = false;
  return () => {
    if (removed) return;
    removed = true;
    readers -= 1;
    if (readers > 0) return;
    framed.value = null;
    releaseHighlight();
  };
}

/** The reader painted the message's document. */
export function messageShown(id: string): void {
  if (highlightHold.value?.until === id) releaseHighlight();
  const runs = waiting.get(id);
  if (runs === undefined) return;
  waiting.delete(id);
  for (const run of runs) run();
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
      resolve();
    };
    const timer = setTimeout(run, SHOWN_WAIT_MS);
    runs.add(run);
    waiting.set(id, runs);
  });
}
