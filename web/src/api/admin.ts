import { api } from './client';
import { formQuery } from './query';
import type { AdminEventQuery, AdminEventRow, AdminOverview, AdminSyncErrorRow, AdminUserDetail, AdminUserRow, Items } from './types';

const USER_PAGE = 50;
const EVENT_PAGE = 100;

export const adminApi = {
  overview: () => api.get<AdminOverview>('/admin/overview'),
  /** `q` goes out even when empty; `before` is the `createdAt` of the last row held. */
  users: (q: string, before?: string) => {
    const params = new URLSearchParams({ q, limit: String(USER_PAGE) });
    if (before !== undefined && before !== '') params.append('before', before);
    return api.get<Items<AdminUserRow>>(`/admin/users?${params.toString()}`);
  },
  // An id is one path segment whatever it holds: a slash or "?" in it must not reach another route.
  user: (id: string) => api.get<AdminUserDetail>(`/admin/users/${encodeURIComponent(id)}`),
  pauseAccount: (id: string) => api.post(`/admin/accounts/${encodeURIComponent(id)}/pause`),
  resumeAccount: (id: string) => api.post(`/admin/accounts/${encodeURIComponent(id)}/resume`),
  /** `before` is the `id` of the last row held. */
  events: (query: AdminEventQuery = {}) =>
    api.get<Items<AdminEventRow>>(
      `/admin/events?${formQuery([
        ['type', query.type],
        ['user', query.user],
        ['before', query.before],
        ['limit', query.limit ?? EVENT_PAGE],
      ])}`,
    ),
  syncErrors: () => api.get<Items<AdminSyncErrorRow>>('/admin/sync/errors'),
};
