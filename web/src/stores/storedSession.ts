// The last known signed-in user, kept beside the token so that a start with a
// stored session can show the mail at once: the page does not wait for the
// service to confirm who is signed in. The service's answer replaces it when
// it comes; a refused token removes both. Muted senders are left out, as in
// the settings copy: those only ever come from the service.
import type { Session, User } from '@/api';

export const STORED_SESSION_KEY = 'quorvelle.session';

export interface StoredSession {
  user: User;
  session: Session | null;
  emailVerification: boolean;
}

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function isUser(value: unknown): value is User {
  if (value === null || typeof value !== 'object') return false;
  const user = value as Record<string, unknown>;
  return (
    typeof user.id === 'string' &&
    user.id !== '' &&
    typeof user.email === 'string' &&
    typeof user.emailVerified === 'boolean' &&
    typeof user.isAdmin === 'boolean' &&
    typeof user.displayName === 'string'
  );
}

/** The stored copy, or null when there is none or it cannot be read as one. */
export function readStoredSession(): StoredSession | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(storage()?.getItem(STORED_SESSION_KEY) ?? '');
  } catch {
    return null;
  }
  if (parsed === null || typeof parsed !== 'object') return null;
  const record = parsed as Record<string, unknown>;
  if (!isUser(record.user)) return null;
  const settings = record.user.settings !== null && typeof record.user.settings === 'object' ? record.user.settings : {};
  const session = record.session !== null && typeof record.session === 'object' ? (record.session as Session) : null;
  return {
    user: { ...record.user, settings: { ...settings, mutedSenders: [] } },
    session,
    emailVerification: record.emailVerification === true,
  };
}

/** Stores the copy, or removes it for null; a failing write is skipped. */
export function writeStoredSession(stored: StoredSession | null): void {
  try {
    if (stored === null) {
      storage()?.removeItem(STORED_SESSION_KEY);
      return;
    }
    const { mutedSenders: _muted, ...settings } = stored.user.settings ?? {};
    storage()?.setItem(STORED_SESSION_KEY, JSON.stringify({ ...stored, user: { ...stored.user, settings } }));
  } catch {
    // The session in memory stays in effect; storage is best effort.
  }
}
