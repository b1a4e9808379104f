import { toRaw } from 'vue';
import type { Draft } from '@/api';
import type { ComposeRequest } from '@/stores/ui';

/**
 * A letter whose dialog was closed from outside (the service ended the
 * session under it) with work the service does not have yet.
 */
export interface RescuedLetter {
  /** The user who wrote it; nobody else is ever shown it. */
  owner: string;
  /** The request that opens it again: a continued draft holding the letter as it stood. */
  request: ComposeRequest & { draft: Draft };
  attachments: File[];
}

// Memory only: a letter is not written to storage, where the next user of the
// browser could read it.
let held: RescuedLetter | null = null;

export function keepLetter(letter: RescuedLetter): void {
  held = letter;
}

export function isKept(letter: RescuedLetter): boolean {
  return held === letter;
}

export function dropLetter(letter: RescuedLetter): void {
  if (held === letter) held = null;
}

/**
 * The kept letter, handed out once, when the dialog is being filled from its
 * own request for its own writer; a letter of another user is dropped.
 */
export function takeLetter(owner: string | undefined, draft: Draft | undefined): RescuedLetter | null {
  const letter = held;
  if (letter === null) return null;
  if (owner !== letter.owner) {
    held = null;
    return null;
  }
  // The store hands the request out behind its reactive wrapper.
  if (draft === undefined || toRaw(draft) !== toRaw(letter.request.draft)) return null;
  held = null;
  return letter;
}
