import { reactive, ref, shallowRef } from 'vue';
import { adminApi, type AdminAccountRow, type AdminUserDetail } from '@/api';
import { useUiStore } from '@/stores/ui';
import { errorText } from '@/lib/errors';
import { latestRequest } from '@/admin/latest';

/** One user's record, and pausing or resuming one mailbox at a time per mailbox. */
export function useAdminUserDetail() {
  const ui = useUiStore();
  const data = shallowRef<AdminUserDetail | null>(null);
  const loading = ref(false);
  const error = ref('');
  // Mailboxes whose pause or resume runs; each locks only its own button.
  const running = reactive(new Set<string>());
  const requests = latestRequest();

  async function load(id: string): Promise<void> {
    const ticket = requests.begin();
    loading.value = true;
    error.value = '';
    try {
      const answer = await adminApi.user(id);
      if (requests.isCurrent(ticket)) data.value = answer;
    } catch (failure) {
      if (requests.isCurrent(ticket)) error.value = errorText(failure);
    } finally {
      if (requests.isCurrent(ticket)) loading.value = false;
    }
  }

  /** Resumes whatever the pause's reason; the reload shows the service's new state. */
  async function togglePause(userId: string, account: AdminAccountRow): Promise<void> {
    running.add(account.id);
    try {
      if (account.pausedReason) await adminApi.resumeAccount(account.id);
      else await adminApi.pauseAccount(account.id);
      await load(userId);
    } catch (failure) {
      ui.toast(errorText(failure), 'error');
    } finally {
      running.delete(account.id);
    }
  }

  return { data, loading, error, running, load, togglePause };
}
