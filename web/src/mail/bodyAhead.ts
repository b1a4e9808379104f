// A body that has come for the message being opened while its pictures are
// still on their way. The reader on the page gets it ready meanwhile (cleans
// it), so that once the pictures are in, the message is shown as quickly as
// one the store already held.
import type { Message } from '@/api';

type Listener = (message: Message) => void;

const listeners = new Set<Listener>();

/** Calls `listener` with each such body until the returned remover is called. */
export function onBodyAhead(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Hands the body to whoever gets it ready; a listener that fails changes nothing for the open. */
export function bodyAhead(message: Message): void {
  for (const listener of listeners) {
    try {
      listener(message);
    } catch (error) {
      console.warn(`Message ${message.id}: getting its body ready ahead failed`, error);
    }
  }
}
