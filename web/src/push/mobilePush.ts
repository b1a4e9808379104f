// Device push tokens of the iOS and Android wrappers, registered for the
// signed-in session. Outside those wrappers these do nothing.
import { pushApi, type MobilePushKind } from '@/api';
import { isMobile, platformName } from '@/platform';

declare global {
  interface Window {
    /** Installed while signed in: the wrapper hands a new device token to it. */
    __quorvellePushToken?: (token: unknown) => void;
    /** A device token a wrapper may set before the application starts. */
    __quorvellePush?: unknown;
  }
}

let registeredToken = '';
let currentSession = '';

function kind(): MobilePushKind {
  return platformName === 'ios' ? 'apns' : 'fcm';
}

async function registerToken(token: unknown): Promise<void> {
  if (currentSession === '' || typeof token !== 'string' || token === '' || token === registeredToken) return;
  const session = currentSession;
  try {
    await pushApi.registerDevice(kind(), token);
    // An answer for a session that has ended belongs to nobody.
    if (currentSession === session) registeredToken = token;
  } catch {
    // The wrapper's next token, or the next session, tries again.
  }
}

/** Follows the signed-in session: `''` means signed out. */
export function initMobilePush(sessionId = ''): void {
  if (!isMobile) return;
  if (sessionId !== currentSession) registeredToken = '';
  currentSession = sessionId;
  if (sessionId === '') {
    delete window.__quorvellePushToken;
    return;
  }
  window.__quorvellePushToken = (token) => void registerToken(token);
  const waiting = window.__quorvellePush ?? window.QuorvelleAndroid?.getPushToken?.();
  void registerToken(waiting);
}

/** Removes this device's registration, before the sign-out request. */
export async function disableMobilePush(): Promise<void> {
  if (!isMobile || registeredToken === '') return;
  const token = registeredToken;
  await pushApi.unregisterDevice(kind(), token).catch(() => undefined);
  registeredToken = '';
}
