import { api } from './client';
import type { MobilePushKind } from './types';

export const pushApi = {
  vapid: () => api.get<{ publicKey: string }>('/push/vapid'),
  subscribe: (subscription: PushSubscriptionJSON) => api.post('/push/subscribe', { kind: 'webpush', subscription }),
  unsubscribe: (endpoint: string) => api.request('DELETE', '/push/subscribe', { endpoint }),
  registerDevice: (kind: MobilePushKind, token: string) => api.post('/push/subscribe', { kind, token }),
  unregisterDevice: (kind: MobilePushKind, token: string) => api.request('DELETE', '/push/subscribe', { kind, token }),
};
