import { api } from './client';
import type { OAuthProvider, OAuthProviders } from './types';

export const oauthApi = {
  providers: () => api.get<OAuthProviders>('/oauth/providers'),
  /** `email` is the address typed so far, or an empty text. */
  start: (provider: OAuthProvider, email: string) => api.post<{ url: string }>(`/oauth/${provider}/start`, { email }),
};
