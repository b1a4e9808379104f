// The Account tab's name form and account deletion.
import { ref } from 'vue';
import { ApiError, authApi } from '@/api';
import { t } from '@/i18n';
import { useAuthStore } from '@/stores/auth';
import { useUiStore } from '@/stores/ui';
import { errorText } from '@/lib/errors';

export interface AccountProfileDeps {
  /** Empties the mail store once the account is gone. */
  resetMail: () => void;
  /** Sends the page to the application's root. */
  leave: () => void;
}

export function useAccountProfile(deps: AccountProfileDeps) {
  const auth = useAuthStore();
  const ui = useUiStore();
  const nameDraft = ref('');
  const deletionPassword = ref('');
  const deletionError = ref('');

  /** The trimmed draft is sent even when empty or unchanged; the service decides. */
  async function saveName(): Promise<void> {
    try {
      await auth.updateProfile(nameDraft.value.trim());
      ui.toast(t('app.done'), 'success');
    } catch (error) {
      ui.toast(errorText(error), 'error');
    }
  }

  async function deleteAccount(): Promise<void> {
    deletionError.value = '';
    try {
      await authApi.deleteAccount(deletionPassword.value);
    } catch (error) {
      deletionError.value =
        error instanceof ApiError && error.code === 'invalid_credentials'
          ? t('auth.errors.invalid_credentials')
          : errorText(error);
      return;
    }
    auth.clear();
    deps.resetMail();
    deps.leave();
  }

  return { nameDraft, deletionPassword, deletionError, saveName, deleteAccount };
}
