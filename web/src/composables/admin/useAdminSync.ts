import { ref, shallowRef } from 'vue';
import { adminApi, type AdminSyncErrorRow } from '@/api';
import { errorText } from '@/lib/errors';

/** Asked once on entry; entering the section again is the only refresh. */
export function useAdminSync() {
  const rows = shallowRef<AdminSyncErrorRow[]>([]);
  const error = ref('');
  const loaded = ref(false);

  async function load(): Promise<void> {
    error.value = '';
    try {
      rows.value = (await adminApi.syncErrors()).items;
    } catch (failure) {
      error.value = errorText(failure);
    } finally {
      loaded.value = true;
    }
  }

  return { rows, error, loaded, load };
}
