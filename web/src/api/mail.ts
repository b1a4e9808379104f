import { api } from './client';
import { formQuery } from './query';
import { readFolders, readMessage, readMessagesPage, readThread } from './records';
import type {
  Address,
  Draft,
  DraftSaveBody,
  Folder,
  Message,
  MessageAction,
  MessageQuery,
  MessagesPage,
  ReadAllTarget,
  SendPayload,
} from './types';

const CONTACTS_LIMIT = 8;

/** The message-list query: only the keys given, in the service's order, form-encoded. */
export function messagesQuery(query: MessageQuery): string {
  return formQuery([
    ['folder', query.folder],
    ['role', query.role],
    ['unread', query.unread],
    ['flagged', query.flagged],
    ['q', query.q],
    ['cursor', query.cursor],
    ['limit', query.limit],
    ['older', query.older],
    ['deep', query.deep],
    ['threads', query.threads],
  ]);
}

function sendBody(payload: SendPayload, files: readonly File[]): SendPayload | FormData {
  if (files.length === 0) return payload;
  const form = new FormData();
  form.append('message', JSON.stringify(payload));
  for (const file of files) form.append('files', file, file.name);
  return form;
}

export const mailApi = {
  folders: (): Promise<Folder[]> => api.get('/mail/folders').then(readFolders),
  createFolder: (accountId: string, name: string, parentId?: string) =>
    api.post('/mail/folders', parentId === undefined ? { accountId, name } : { accountId, name, parentId }),
  renameFolder: (id: string, name: string) => api.patch(`/mail/folders/${id}`, { name }),
  deleteFolder: (id: string) => api.delete(`/mail/folders/${id}`),
  messages: (query: MessageQuery): Promise<MessagesPage> => api.get(`/mail/messages?${messagesQuery(query)}`).then(readMessagesPage),
  /** `includeTrash` for a message that lies in Trash or Junk. */
  thread: (threadId: string, includeTrash = false): Promise<{ items: Message[] }> =>
    api.get(`/mail/threads/${threadId}${includeTrash ? '?includeTrash=1' : ''}`).then(readThread),
  message: (id: string): Promise<Message> => api.get(`/mail/messages/${id}`).then(readMessage),
  part: (id: string, part: string) => api.blob(`/mail/messages/${id}/parts/${part}`),
  act: (ids: string[], action: MessageAction, folderId?: string) =>
    api.post('/mail/messages/actions', action === 'move' ? { ids, action, folderId } : { ids, action }),
  readAll: (target: ReadAllTarget) => api.post<{ updated: number }>('/mail/messages/read-all', target),
  createDraft: (body: DraftSaveBody) => api.post<{ id: string }>('/mail/drafts', body),
  updateDraft: (id: string, body: DraftSaveBody) => api.put<{ id: string }>(`/mail/drafts/${id}`, body),
  draftByMessage: (messageId: string) => api.get<Draft>(`/mail/drafts/by-message/${messageId}`),
  deleteDraft: (id: string) => api.delete(`/mail/drafts/${id}`),
  /** Unlike the message list, the search text is percent-encoded (a space is "%20"). */
  contacts: (q: string, limit = CONTACTS_LIMIT) =>
    api.get<Address[]>(`/mail/contacts?q=${encodeURIComponent(q)}&limit=${limit}`),
  /** JSON without files; with files a form of "message" (the payload as JSON) and one "files" per file. */
  send: (payload: SendPayload, files: readonly File[] = []) => api.post('/mail/send', sendBody(payload, files)),
};
