// The Devices tab: the user's sessions, this device among them, and signing
// other devices out. Only the answer of the latest load is ever shown.
import { computed, ref } from 'vue';
import { authApi, type Session } from '@/api';
import { t } from '@/i18n';
import { useAuthStore } from '@/stores/auth';
import { useUiStore } from '@/stores/ui';
import { errorText } from '@/lib/errors';

export function useSessionsList() {
  const auth = useAuthStore();
  const ui = useUiStore();
  const sessions = ref<Session[]>([]);
  const loading = ref(false);
  const error = ref('');
  let generation = 0;

  async function load(): Promise<void> {
    const mine = ++generation;
    loading.value = true;
    error.value = '';
    try {
      const answer = await authApi.sessions();
      if (mine === generation) sessions.value = answer;
    } catch {
      if (mine === generation) error.value = t('settings.devicesError');
    } finally {
      if (mine === generation) loading.value = false;
    }
  }

  /** The listed current session, else the one the session store knows from sign-in. */
  const currentDevice = computed<Session | null>(
    () => sessions.value.find((session) => session.current === true) ?? auth.session ?? null,
  );

  const otherDevices = computed(() =>
    sessions.value.filter((session) => session.current !== true && session.id !== currentDevice.value?.id),
  );

  async function revoke(id: string): Promise<void> {
    try {
      await authApi.revokeSession(id);
      sessions.value = sessions.value.filter((session) => session.id !== id);
    } catch (failure) {
      ui.toast(errorText(failure), 'error');
    }
  }

  return { sessions, loading, error, currentDevice, otherDevices, load, revoke };
}
