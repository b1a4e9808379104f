// The last known signed-in user, kept beside the token so that a start with a
// stored session can show the mail at once: the page does not wait for the
// service to confirm who is signed in. The service's answer replaces it when
// it comes; a refused token removes both. Muted senders are left out, as in
// the settings copy: those only ever come from the service.
import type { Session, User } from '@/api';
import { isRecord, readJson, removeStored, writeJson } from '@/lib/storage';

export const STORED_SESSION_KEY = 'quorvelle.session';

export interface StoredSession {
  user: User;
  session: Session | null;
  emailVerification: boolean;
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
  return readJson(STORED_SESSION_KEY, storedSessionOf) ?? null;
}

function storedSessionOf(value: unknown): StoredSession | undefined {
  if (!isRecord(value) || !isUser(value.user)) return undefined;
  const { user } = value;
  const settings = user.settings !== null && typeof user.settings === 'object' ? user.settings : {};
  const session = value.session !== null && typeof value.session === 'object' ? (value.session as Session) : null;
  return {
    user: { ...user, settings: { ...settings, mutedSenders: [] } },
    session,
    emailVerification: value.emailVerification === true,
  };
}

/** Stores the copy, or removes it for null; a failing write is skipped. */
export function writeStoredSession(stored: StoredSession | null): void {
  if (stored === null) {
    removeStored(STORED_SESSION_KEY);
    return;
  }
  const { mutedSenders: _muted, ...settings } = stored.user.settings ?? {};
  writeJson(STORED_SESSION_KEY, { ...stored, user: { ...stored.user, settings } });
}
