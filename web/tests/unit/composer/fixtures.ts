import type { Account, Address, Message } from '@/api';

export const ann: Address = { name: 'Ann', email: 'ann@example.com' };
export const bob: Address = { name: '', email: 'bob@example.com' };
export const carol: Address = { name: 'Carol', email: 'carol@example.com' };
export const me: Address = { name: 'Me', email: 'Me@Quorvelle.test' };

export function account(overrides: Partial<Account> = {}): Account {
  return {
    id: 'acc-1',
    email: 'me@quorvelle.test',
    displayName: '',
    senderName: '',
    color: '',
    syncStatus: 'idle',
    syncError: '',
    pausedReason: null,
    lastSyncedAt: null,
    authType: 'password',
    provider: 'custom',
    ...overrides,
  };
}

export function message(overrides: Partial<Message> = {}): Message {
  return {
    id: 'm-1',
    accountId: 'acc-1',
    folderId: 'f-inbox',
    threadId: '',
    from: ann,
    subject: 'Plans',
    snippet: '',
    date: '2026-03-04T10:05:00Z',
    seen: true,
    flagged: false,
    answered: false,
    hasAttachments: false,
    to: [me],
    cc: [],
    replyTo: [],
    body: { html: '<p>Hello</p>', text: 'Hello' },
    attachments: [],
    ...overrides,
  };
}
