// The Account tab's password change: the mismatch line shows only once the
// confirmation was left or a submit found the two different.
import { computed, ref } from 'vue';
import { ApiError, authApi } from '@/api';
import { t } from '@/i18n';
import { en } from '@/i18n/en';
import { errorText } from '@/lib/errors';

function authErrorText(error: unknown): string {
  if (error instanceof ApiError && Object.hasOwn(en.auth.errors, error.code)) return t(`auth.errors.${error.code}`);
  return errorText(error);
}

export function usePasswordChange() {
  const current = ref('');
  const next = ref('');
  const confirmation = ref('');
  const mismatchShown = ref(false);
  const busy = ref(false);
  const status = ref('');

  const mismatch = computed(() => mismatchShown.value && next.value !== confirmation.value);

  function confirmationLeft(): void {
    mismatchShown.value = true;
  }

  async function submit(): Promise<void> {
    if (busy.value) return;
    status.value = '';
    if (next.value !== confirmation.value) {
      mismatchShown.value = true;
      return;
    }
    busy.value = true;
    try {
      await authApi.changePassword(current.value, next.value);
      current.value = '';
      next.value = '';
      confirmation.value = '';
      mismatchShown.value = false;
      status.value = t('settings.passwordChanged');
    } catch (error) {
      status.value = authErrorText(error);
    } finally {
      busy.value = false;
    }
  }

  /** What closing the dialog forgets. */
  function clear(): void {
    current.value = '';
    next.value = '';
    confirmation.value = '';
    mismatchShown.value = false;
    status.value = '';
  }

  return { current, next, confirmation, mismatchShown, mismatch, busy, status, confirmationLeft, submit, clear };
}
