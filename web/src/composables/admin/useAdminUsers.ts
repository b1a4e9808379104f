import { onScopeDispose, ref } from 'vue';
import { adminApi, type AdminUserRow } from '@/api';
import { usePagedRows } from './usePagedRows';

export const USER_PAGE = 50;
export const SEARCH_PAUSE_MS = 250;

/** The user list with its search: one request per pause in typing, the text sent as typed. */
export function useAdminUsers() {
  const search = ref('');
  const list = usePagedRows<AdminUserRow>(USER_PAGE, (last) => adminApi.users(search.value, last?.createdAt));
  let timer: ReturnType<typeof setTimeout> | undefined;

  function searchTyped(): void {
    clearTimeout(timer);
    timer = setTimeout(() => void list.loadFirst(), SEARCH_PAUSE_MS);
  }

  onScopeDispose(() => clearTimeout(timer));

  return { search, searchTyped, ...list };
}
