import { defineStore } from 'pinia';
import { computed, ref, watch } from 'vue';
import {
  api,
  ApiError,
  authApi,
  type Device,
  type Session,
  type SignInAnswer,
  type User,
  type UserSettings,
  type VerificationDelivery,
} from '@/api';
import { setLocale } from '@/i18n';
import { currentDeviceName, platformName } from '@/platform';
import { deviceSettings, readStoredSettings, themePreference, writeStoredSettings } from './settings';
import { readStoredSession, writeStoredSession } from './storedSession';

export {
  effectiveSettings,
  isDarkTheme,
  isSenderMuted,
  notifyAllowed,
  SETTING_DEFAULTS,
  startTheme,
  themePreference,
  type ThemePreference,
} from './settings';

type PushUnregistration = () => Promise<void>;

// Mobile push registration imports this store to follow the session, so it
// hands its unregistration in here instead of being imported. Until it does
// (and always outside the mobile wrappers) there is nothing to unregister.
let disableMobilePush: PushUnregistration = () => Promise.resolve();

/** Installs the step that removes this device's push registration at sign-out. */
export function setDisableMobilePush(unregister: PushUnregistration): void {
  disableMobilePush = unregister;
}

function thisDevice(): Device {
  return { name: currentDeviceName, platform: platformName };
}

export const useAuthStore = defineStore('auth', () => {
  const user = ref<User | null>(null);
  const session = ref<Session | null>(null);
  const settings = ref<UserSettings>(readStoredSettings());
  const ready = ref(false);
  const mutingSender = ref(false);
  const emailVerificationEnabled = ref(false);
  const verificationDelivery = ref<VerificationDelivery | undefined>(undefined);

  const isAuthenticated = computed(() => user.value !== null);
  const needsEmailVerification = computed(
    () => emailVerificationEnabled.value && user.value !== null && !user.value.emailVerified,
  );

  function putSettings(next: UserSettings): void {
    settings.value = next;
    writeStoredSettings(next);
    themePreference.value = next.theme ?? 'system';
    setLocale(next.language ?? 'auto');
  }

  function applySettings(changes: UserSettings): void {
    putSettings({ ...settings.value, ...changes });
  }

  function applyUserSettings(signedIn: User): void {
    // The user's own record only: a key it leaves out takes its default, never
    // what the previous user of this page had.
    putSettings({ ...signedIn.settings, mutedSenders: signedIn.settings?.mutedSenders ?? [] });
  }

  /**
   * Restores the session of a stored token. With a stored copy of the user it
   * is done at once: the copy stands in while the service is asked, so the
   * first page does not wait for the network; the answer replaces the copy
   * when it comes, a refused token signs out (the client's unauthorized event
   * sends the page to sign-in), and no answer at all keeps the copy.
   */
  async function bootstrap(): Promise<void> {
    if (api.token === null) {
      ready.value = true;
      return;
    }
    const heldToken = api.token;
    const answer = authApi.me();
    const stored = readStoredSession();
    if (stored === null) {
      await confirm(answer, heldToken, false);
      return;
    }
    user.value = stored.user;
    session.value = stored.session;
    emailVerificationEnabled.value = stored.emailVerification;
    ready.value = true;
    void confirm(answer, heldToken, true);
  }

  async function confirm(answer: ReturnType<typeof authApi.me>, heldToken: string, standingIn: boolean): Promise<void> {
    try {
      const me = await answer;
      // Signed out or in as someone else meanwhile: the answer is nobody's now.
      if (api.token !== heldToken) return;
      user.value = me.user;
      session.value = me.session;
      emailVerificationEnabled.value = me.features?.emailVerification === true;
      applyUserSettings(me.user);
    } catch (error) {
      if (api.token !== heldToken && api.token !== null) return;
      // A refused token is gone for good; anything else (offline, time-out,
      // a server fault) keeps it so the next start tries again.
      const refused = error instanceof ApiError && error.status === 401;
      if (refused) api.setToken(null);
      if (refused || !standingIn) {
        user.value = null;
        session.value = null;
      }
    } finally {
      ready.value = true;
    }
  }

  function adopt(answer: SignInAnswer): void {
    api.setToken(answer.token);
    user.value = answer.user;
    session.value = answer.session;
    emailVerificationEnabled.value = answer.features?.emailVerification === true;
    verificationDelivery.value = answer.verificationDelivery;
    applyUserSettings(answer.user);
  }

  async function login(email: string, password: string): Promise<void> {
    adopt(await authApi.login(email, password, thisDevice()));
  }

  async function signup(email: string, password: string, displayName: string): Promise<void> {
    adopt(await authApi.signup(email, password, displayName, thisDevice()));
  }

  function clear(): void {
    api.setToken(null);
    user.value = null;
    session.value = null;
    emailVerificationEnabled.value = false;
    verificationDelivery.value = undefined;
    // Theme and language belong to this device and stay, so the sign-in page
    // keeps the last look; everything else was that user's and goes, from
    // memory and from the local copy.
    putSettings({ ...deviceSettings(settings.value), mutedSenders: [] });
  }

  async function logout(): Promise<void> {
    // Signing out locally must happen even when the service is out of reach.
    try {
      await disableMobilePush();
    } catch {
      // The registration dies with the session on the service anyway.
    }
    try {
      await authApi.logout();
    } catch {
      // As above.
    }
    clear();
  }

  async function updateSettings(changes: UserSettings): Promise<void> {
    // Shown and stored before any answer; a refusal leaves it in place.
    const askedFor = user.value?.id ?? null;
    applySettings(changes);
    const complete = await authApi.updateSettings(changes);
    // An answer after sign-out, or once someone else signed in, is not theirs.
    if ((user.value?.id ?? null) !== askedFor) return;
    applySettings(complete);
  }

  async function updateProfile(displayName: string): Promise<void> {
    user.value = await authApi.updateProfile(displayName);
  }

  async function refreshMe(): Promise<void> {
    const answer = await authApi.me();
    user.value = answer.user;
    emailVerificationEnabled.value = answer.features?.emailVerification === true;
  }

  async function setSenderMuted(email: string, muted: boolean): Promise<void> {
    if (mutingSender.value || user.value === null) return;
    const askedFor = user.value.id;
    mutingSender.value = true;
    try {
      const answer = await authApi.setSenderMuted(email.trim().toLowerCase(), muted);
      // An answer for a user who has since signed out belongs to nobody here.
      if (user.value?.id === askedFor) applySettings({ mutedSenders: answer?.mutedSenders ?? [] });
    } finally {
      mutingSender.value = false;
    }
  }

  // The stored theme and language are in effect before anyone signs in.
  applySettings({});

  // The copy a later start stands on follows the signed-in user at once.
  watch(
    [user, session, emailVerificationEnabled],
    ([current, currentSession, verification]) =>
      writeStoredSession(current === null ? null : { user: current, session: currentSession, emailVerification: verification }),
    { flush: 'sync' },
  );

  return {
    user,
    session,
    settings,
    ready,
    mutingSender,
    emailVerificationEnabled,
    verificationDelivery,
    isAuthenticated,
    needsEmailVerification,
    bootstrap,
    login,
    signup,
    logout,
    clear,
    applySettings,
    updateSettings,
    updateProfile,
    refreshMe,
    setSenderMuted,
  };
});
