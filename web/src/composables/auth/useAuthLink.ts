// The two links the service mails: confirming the address, and setting a new
// password. Each run is tagged with a generation, so an answer for an older
// token never changes what the page shows.
import { computed, ref, watch, type Ref } from 'vue';
import { useRoute, useRouter } from 'vue-router';
import { authApi } from '@/api';
import { useAuthStore } from '@/stores/auth';
import { authErrorText } from '@/auth/errorText';
import { MIN_PASSWORD_LENGTH } from './useSignIn';

export type AuthLinkMode = 'verify' | 'reset';
export type AuthLinkStatus = 'working' | 'ok' | 'error' | 'form';

export function useAuthLink(mode: Ref<AuthLinkMode>) {
  const auth = useAuthStore();
  const route = useRoute();
  const router = useRouter();

  const token = computed(() => (typeof route.query.token === 'string' ? route.query.token : ''));
  const status = ref<AuthLinkStatus>(mode.value === 'verify' ? 'working' : 'form');
  const newPassword = ref('');
  const confirmation = ref('');
  const confirmationTouched = ref(false);
  const busy = ref(false);
  const error = ref('');
  let generation = 0;

  const mismatch = computed(() => confirmationTouched.value && newPassword.value !== confirmation.value);

  watch(
    [mode, token],
    async () => {
      const run = ++generation;
      newPassword.value = '';
      confirmation.value = '';
      confirmationTouched.value = false;
      error.value = '';
      // A finished reset whose token has just left the address keeps its view.
      if (token.value === '' && status.value === 'ok') return;
      status.value = mode.value === 'verify' ? 'working' : 'form';
      if (mode.value !== 'verify') return;
      try {
        await authApi.verifyEmail(token.value);
        if (run !== generation) return;
        if (auth.isAuthenticated) {
          await auth.refreshMe();
          if (run !== generation) return;
        }
        status.value = 'ok';
      } catch {
        if (run === generation) status.value = 'error';
      }
    },
    { immediate: true },
  );

  function touchConfirmation(): void {
    confirmationTouched.value = true;
  }

  async function submitReset(): Promise<void> {
    if (busy.value || newPassword.value.length < MIN_PASSWORD_LENGTH) return;
    if (newPassword.value !== confirmation.value) {
      confirmationTouched.value = true;
      return;
    }
    busy.value = true;
    error.value = '';
    const used = token.value;
    try {
      await authApi.resetPassword(used, newPassword.value);
      // A new password ends whatever session this page had.
      auth.clear();
      if (token.value !== used) return;
      newPassword.value = '';
      confirmation.value = '';
      status.value = 'ok';
      // The token leaves the address, so a reload shows no stale form.
      await router.replace({ path: route.path });
    } catch (reason) {
      error.value = authErrorText(reason);
    } finally {
      busy.value = false;
    }
  }

  return {
    token,
    status,
    newPassword,
    confirmation,
    mismatch,
    busy,
    error,
    touchConfirmation,
    submitReset,
  };
}
