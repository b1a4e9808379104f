import { ref } from 'vue';
import { adminApi, type AdminEventRow } from '@/api';
import { usePagedRows } from './usePagedRows';

export const EVENT_PAGE = 100;

/** The filter's choices after the empty one (all types), in this order. */
export const EVENT_TYPES = [
  'user.signup',
  'user.verified',
  'user.deleted',
  'mailbox.added',
  'mailbox.removed',
  'sync.paused',
  'sync.resumed',
] as const;

export function useAdminEvents() {
  const type = ref('');
  const list = usePagedRows<AdminEventRow>(EVENT_PAGE, (last) =>
    adminApi.events({ type: type.value === '' ? undefined : type.value, before: last?.id }),
  );
  return { type, ...list };
}
