import type { Folder, MessageSummary } from '@/api';

export function folder(fields: Partial<Folder> & Pick<Folder, 'id' | 'name'>): Folder {
  return {
    accountId: 'acc-1',
    delimiter: '/',
    displayName: fields.name.split(fields.delimiter || '/').pop() ?? fields.name,
    role: '',
    unreadCount: 0,
    sortOrder: 100,
    selectable: true,
    lastSyncedAt: null,
    ...fields,
  };
}

export function row(id: string, fields: Partial<MessageSummary> = {}): MessageSummary {
  return {
    id,
    accountId: 'acc-1',
    folderId: 'inbox-1',
    threadId: '',
    from: { name: 'Ann Lee', email: 'ann@example.test' },
    subject: `Subject ${id}`,
    snippet: '',
    date: '2026-01-01T10:00:00Z',
    seen: true,
    flagged: false,
    answered: false,
    hasAttachments: false,
    ...fields,
  };
}
