// The address a user was at when the service ended their session (signed out
// from another device, say), so that signing in again leads back there: for
// that user only. Memory only, as the letter kept for them is, so the next
// person at this browser never learns where the last one was.
import { safeNextPath } from '@/lib/appLinks';

interface EndedSession {
  userId: string;
  path: string;
}

let ended: EndedSession | null = null;

/** Notes that the service ended `userId`'s session while the page was at `path`. */
export function noteSessionEnd(userId: string, path: string): void {
  ended = { userId, path };
}

/**
 * Where the user who has just signed in goes: the sign-in page's `next`,
 * unless it is the address of another user's ended session, which leads to
 * the plain mail view instead. The note is used up by the sign-in.
 */
export function nextAfterSignIn(next: unknown, userId: string): string {
  const note = ended;
  ended = null;
  if (note !== null && note.userId !== userId && next === note.path) return safeNextPath(undefined);
  return safeNextPath(next);
}
