import { ref, shallowRef } from 'vue';
import { adminApi, type AdminOverview } from '@/api';
import { errorText } from '@/lib/errors';
import { latestRequest } from '@/admin/latest';

/** The overview's figures: loaded on entry and on refresh; a failure keeps what was shown. */
export function useAdminOverview() {
  const data = shallowRef<AdminOverview | null>(null);
  const loading = ref(false);
  const error = ref('');
  const requests = latestRequest();

  async function load(): Promise<void> {
    const ticket = requests.begin();
    loading.value = true;
    error.value = '';
    try {
      const answer = await adminApi.overview();
      if (requests.isCurrent(ticket)) data.value = answer;
    } catch (failure) {
      if (requests.isCurrent(ticket)) error.value = errorText(failure);
    } finally {
      if (requests.isCurrent(ticket)) loading.value = false;
    }
  }

  return { data, loading, error, load };
}
