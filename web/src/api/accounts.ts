import { api } from './client';
import { AccountSchema, readAccounts, readWhole } from './records';
import type { Account, AccountPatch, AutoconfigAnswer, MailboxCreationBody } from './types';

export const accountsApi = {
  autoconfig: (email: string) => api.post<AutoconfigAnswer>('/mail/autoconfig', { email }),
  list: (): Promise<Account[]> => api.get('/mail/accounts').then(readAccounts),
  /** The new account arrives through the list and the live events, not in the answer. */
  create: (body: MailboxCreationBody) => api.post('/mail/accounts', body),
  update: (id: string, patch: AccountPatch): Promise<Account> =>
    api.patch(`/mail/accounts/${id}`, patch).then((answer) => readWhole('account', AccountSchema, answer)),
  updatePassword: (id: string, password: string) => api.put(`/mail/accounts/${id}/credentials`, { password }),
  remove: (id: string) => api.delete(`/mail/accounts/${id}`),
  /** Starts a sync; also ends a pause for inactivity. */
  sync: (id: string) => api.post(`/mail/accounts/${id}/sync`),
};
