// Whole records as the service sends them, in plain JSON (not the page's typed
// records), for the tests of the readers and of the contract calls.
export const wireUser = {
  id: 'u1',
  email: 'ann@example.test',
  emailVerified: true,
  isAdmin: false,
  displayName: 'Ann',
  settings: {},
};

export const wireAccount = {
  id: 'a1',
  email: 'ann@example.test',
  displayName: 'Ann',
  senderName: 'Ann',
  color: '#f00',
  syncStatus: 'idle',
  syncError: '',
  pausedReason: null,
  lastSyncedAt: null,
  authType: 'password',
  provider: '',
};

export const wireFolder = {
  id: 'f1',
  accountId: 'a1',
  name: 'INBOX',
  delimiter: '/',
  displayName: 'Inbox',
  role: 'inbox',
  unreadCount: 0,
  sortOrder: 0,
  selectable: true,
  lastSyncedAt: null,
};

export const wireRow = {
  id: 'm1',
  accountId: 'a1',
  folderId: 'f1',
  threadId: 't1',
  from: { name: 'Bo', email: 'bo@example.test' },
  subject: 'Hi',
  snippet: '',
  date: '2026-01-02T03:04:05.000Z',
  seen: false,
  flagged: false,
  answered: false,
  hasAttachments: false,
};
