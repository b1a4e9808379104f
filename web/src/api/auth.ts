import { api } from './client';
import { readCurrentUser, readSignIn, readUser } from './records';
import type { CurrentUserAnswer, Device, Session, SignInAnswer, User, UserSettings } from './types';

// Time-outs of the calls a person waits on; every other call waits as long as it takes.
const SHORT_WAIT_MS = 20_000;
const LONG_WAIT_MS = 40_000;

export const authApi = {
  signup: (email: string, password: string, displayName: string, device: Device): Promise<SignInAnswer> =>
    api
      .post('/auth/signup', { email, password, displayName, device }, { timeoutMs: LONG_WAIT_MS, anonymous: true })
      .then(readSignIn),
  login: (email: string, password: string, device: Device): Promise<SignInAnswer> =>
    api
      .post('/auth/login', { email, password, device }, { timeoutMs: SHORT_WAIT_MS, anonymous: true })
      .then(readSignIn),
  logout: () => api.post('/auth/logout'),
  /** Read whole or failed: nothing is taken from a partial answer about who is signed in. */
  me: (): Promise<CurrentUserAnswer> => api.get('/me', { timeoutMs: SHORT_WAIT_MS }).then(readCurrentUser),
  verifyEmail: (token: string) => api.post('/auth/verify', { token }, { timeoutMs: SHORT_WAIT_MS }),
  verifyCode: (code: string) => api.post('/auth/verify-code', { code }, { timeoutMs: SHORT_WAIT_MS }),
  resendVerification: () => api.post('/auth/resend-verification', undefined, { timeoutMs: LONG_WAIT_MS }),
  forgotPassword: (email: string) => api.post('/auth/forgot', { email }, { timeoutMs: LONG_WAIT_MS }),
  resetPassword: (token: string, password: string) =>
    api.post('/auth/reset', { token, password }, { timeoutMs: SHORT_WAIT_MS }),
  deleteAccount: (password: string) => api.request('DELETE', '/me', { password }),
  updateProfile: (displayName: string): Promise<User> => api.patch('/me', { displayName }).then(readUser),
  updateSettings: (changes: Partial<UserSettings>) => api.patch<UserSettings>('/me/settings', changes),
  setSenderMuted: (email: string, muted: boolean) =>
    api.put<{ mutedSenders: string[] }>('/me/muted-senders', { email, muted }),
  changePassword: (currentPassword: string, newPassword: string) =>
    api.post('/me/password', { currentPassword, newPassword }),
  sessions: () => api.get<Session[]>('/me/sessions'),
  revokeSession: (id: string) => api.delete(`/me/sessions/${id}`),
};
