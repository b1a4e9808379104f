// The General tab's saves: every user setting goes through the session store,
// which shows the change at once; a refusal keeps it and says why in a toast.
import type { LanguageSetting, ThemeSetting, UserSettings } from '@/api';
import { requestNotificationPermission } from '@/live/notify';
import { useAuthStore } from '@/stores/auth';
import { useUiStore } from '@/stores/ui';
import { errorText } from '@/lib/errors';

export function useGeneralSettings() {
  const auth = useAuthStore();
  const ui = useUiStore();

  async function save(changes: UserSettings): Promise<void> {
    try {
      await auth.updateSettings(changes);
    } catch (error) {
      ui.toast(errorText(error), 'error');
    }
  }

  /** Sent even when it is the theme already in force: the service's copy may differ. */
  function chooseTheme(theme: ThemeSetting): Promise<void> {
    return save({ theme });
  }

  function chooseLanguage(language: LanguageSetting): Promise<void> {
    return save({ language });
  }

  /** Switching on asks for permission first; the setting is sent whatever the answer. */
  async function setNotifications(on: boolean): Promise<void> {
    if (on) {
      try {
        await requestNotificationPermission();
      } catch {
        // Best effort: a refused or failed request still leaves the choice saved.
      }
    }
    await save({ notifications: on });
  }

  function setThreads(on: boolean): Promise<void> {
    return save({ threads: on });
  }

  function setRemoteImages(on: boolean): Promise<void> {
    return save({ loadRemoteImages: on });
  }

  function setPreviewLines(lines: number): Promise<void> {
    return save({ previewLines: lines });
  }

  /** Only a draft that differs from the stored signature is sent, as typed (untrimmed). */
  async function commitSignature(draft: string): Promise<void> {
    if (draft === (auth.settings.signature ?? '')) return;
    await save({ signature: draft });
  }

  async function unmuteSender(email: string): Promise<void> {
    try {
      await auth.setSenderMuted(email, false);
    } catch (error) {
      ui.toast(errorText(error), 'error');
    }
  }

  return {
    chooseTheme,
    chooseLanguage,
    setNotifications,
    setThreads,
    setRemoteImages,
    setPreviewLines,
    commitSignature,
    unmuteSender,
  };
}
