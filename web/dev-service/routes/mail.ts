// Folders, message lists, messages and their parts, conversations, and the
// message actions with the live frames they send.
import type { FolderRole, MessageAction } from '../../src/api/types';
import { route, type Route, type ServiceContext, type SignedInContext } from '../context';
import { badRequest, bytesReply, notFound, ServiceError } from '../http';
import { addFolder, publishCounts, publishFolders } from '../mutations';
import { listMessages, parseListQuery, threadMessages } from '../queries';
import type { StoredFolder, StoredMessage, StoredUser } from '../state';
import { fields, text, textList } from '../validate';

const ACTIONS = new Set<MessageAction>(['read', 'unread', 'flag', 'unflag', 'archive', 'trash', 'junk', 'notjunk', 'inbox', 'move', 'delete']);
const MOVE_ROLES: Partial<Record<MessageAction, FolderRole[]>> = {
  archive: ['archive', 'all'],
  trash: ['trash'],
  junk: ['junk'],
  notjunk: ['inbox'],
  inbox: ['inbox'],
};

export function ownFolder(service: ServiceContext, user: StoredUser, id: string): StoredFolder {
  const folder = service.state.folders.get(id);
  const account = folder ? service.state.accounts.get(folder.accountId) : undefined;
  if (!folder || account?.userId !== user.id) throw notFound('Folder not found');
  return folder;
}

export function ownMessage(service: ServiceContext, user: StoredUser, id: string): StoredMessage {
  const message = service.state.messages.get(id);
  if (!message || service.state.ownerOfMessage(message) !== user.id) throw notFound('Message not found');
  return message;
}

function descendants(service: ServiceContext, folder: StoredFolder): StoredFolder[] {
  const prefix = folder.name + (folder.delimiter || '/');
  return service.state.foldersOfAccount(folder.accountId).filter((f) => f.name.startsWith(prefix));
}

function folderName(input: Record<string, unknown>, delimiter: string): string {
  const name = text(input, 'name', { max: 200 }).trim();
  if (name === '') throw badRequest('name is required');
  if (name.includes(delimiter || '/')) throw badRequest(`A folder name cannot contain "${delimiter || '/'}"`);
  return name;
}

function refuseDuplicate(service: ServiceContext, accountId: string, fullName: string, except?: string): void {
  const taken = service.state.foldersOfAccount(accountId).some((f) => f.name === fullName && f.id !== except);
  if (taken) throw new ServiceError(409, 'folder_exists', 'A folder with this name already exists');
}

function moveTarget(ctx: SignedInContext, message: StoredMessage, action: MessageAction, folderId?: string): StoredFolder {
  if (action === 'move') {
    const target = ownFolder(ctx.service, ctx.auth.user, folderId ?? '');
    if (!target.selectable) throw badRequest('Messages cannot be moved to this folder', 'invalid_folder');
    if (target.accountId !== message.accountId) {
      throw badRequest('Messages can only be moved within their mailbox', 'invalid_folder');
    }
    return target;
  }
  for (const role of MOVE_ROLES[action] ?? []) {
    const folder = ctx.state.folderWithRole(message.accountId, role);
    if (folder) return folder;
  }
  throw new ServiceError(409, 'no_target_folder', `This mailbox has no folder for ${action}`);
}

function act(ctx: SignedInContext): void {
  const input = fields(ctx.body);
  const action = text(input, 'action', { max: 20 }) as MessageAction;
  if (!ACTIONS.has(action)) throw badRequest(`Unknown action ${action}`);
  const folderId = action === 'move' ? text(input, 'folderId', { max: 200 }) : undefined;
  const { service, state, auth } = ctx;
  const messages = [...new Set(textList(input, 'ids'))]
    .map((id) => state.messages.get(id))
    .filter((m): m is StoredMessage => m !== undefined && state.ownerOfMessage(m) === auth.user.id);
  if (messages.length === 0) throw notFound('No such messages');

  const userId = auth.user.id;
  // The device that acted has shown the change already; the others learn it live.
  const actor = auth.session.id;
  const touched = new Set<string>();

  if (action === 'read' || action === 'unread' || action === 'flag' || action === 'unflag') {
    const key = action === 'read' || action === 'unread' ? 'seen' : 'flagged';
    const value = action === 'read' || action === 'flag';
    for (const message of messages) {
      if (message[key] === value) continue;
      message[key] = value;
      touched.add(message.folderId);
      service.emit(userId, 'message.flags', { id: message.id, [key]: value, folderId: message.folderId }, actor);
    }
    if (key === 'seen') publishCounts(service, userId, touched);
    return;
  }

  if (action === 'delete') {
    for (const message of messages) {
      touched.add(message.folderId);
      state.removeMessage(message.id);
    }
    service.emit(userId, 'messages.deleted', { ids: messages.map((m) => m.id) }, actor);
    publishCounts(service, userId, touched);
    return;
  }

  const targets = messages.map((message) => moveTarget(ctx, message, action, folderId));
  const moved: StoredMessage[] = [];
  messages.forEach((message, index) => {
    const target = targets[index]!;
    if (target.id === message.folderId) return;
    touched.add(message.folderId);
    touched.add(target.id);
    message.folderId = target.id;
    moved.push(message);
  });
  if (moved.length === 0) return;
  service.emit(userId, 'messages.deleted', { ids: moved.map((m) => m.id) }, actor);
  for (const message of moved) {
    service.emit(userId, 'message.new', { message: state.summary(message), notify: false }, actor);
  }
  publishCounts(service, userId, touched);
}

function readAll(ctx: SignedInContext): { updated: number } {
  const input = fields(ctx.body);
  const { service, state, auth } = ctx;
  let folders: StoredFolder[];
  if (input.folderId !== undefined) {
    folders = [ownFolder(service, auth.user, text(input, 'folderId', { max: 200 }))];
  } else if (input.role === 'inbox') {
    folders = state.foldersOf(auth.user.id).filter((f) => f.role === 'inbox');
  } else {
    throw badRequest('Give folderId or role "inbox"');
  }
  let updated = 0;
  for (const folder of folders) {
    const ids: string[] = [];
    for (const message of state.messages.values()) {
      if (message.folderId !== folder.id || message.seen) continue;
      message.seen = true;
      ids.push(message.id);
    }
    updated += ids.length;
    if (ids.length > 0) service.emit(auth.user.id, 'folder.read', { ids, folderId: folder.id }, auth.session.id);
  }
  publishCounts(service, auth.user.id, folders.map((f) => f.id));
  return { updated };
}

export function mailRoutes(): Route[] {
  return [
    route('GET', '/mail/folders', 'verified', ({ state, auth }) => state.folderRecords(state.foldersOf(auth.user.id))),

    route('POST', '/mail/folders', 'verified', ({ service, state, auth, body }) => {
      const input = fields(body);
      const accountId = text(input, 'accountId', { max: 200 });
      const account = state.accounts.get(accountId);
      if (!account || account.userId !== auth.user.id) throw notFound('Mailbox not found');
      const parentId = text(input, 'parentId', { optional: true, max: 200 });
      const parent = parentId === undefined ? undefined : ownFolder(service, auth.user, parentId);
      if (parent && parent.accountId !== account.id) throw badRequest('The parent folder is in another mailbox');
      const delimiter = parent?.delimiter ?? state.foldersOfAccount(account.id)[0]?.delimiter ?? '/';
      const name = folderName(input, delimiter);
      const fullName = parent ? `${parent.name}${delimiter || '/'}${name}` : name;
      refuseDuplicate(service, account.id, fullName);
      const folder = addFolder(state, account, fullName, delimiter, '', { parentId: parent?.id ?? null });
      folder.lastSyncedAt = state.now();
      publishFolders(service, auth.user.id, account.id);
      return state.folderRecord(folder);
    }),

    route('PATCH', '/mail/folders/:id', 'verified', ({ service, state, auth, params, body }) => {
      const folder = ownFolder(service, auth.user, params.id!);
      if (folder.role === 'inbox') throw badRequest('The inbox cannot be renamed', 'folder_protected');
      const name = folderName(fields(body), folder.delimiter);
      const separator = folder.delimiter || '/';
      const cut = folder.name.lastIndexOf(separator);
      const fullName = cut >= 0 && folder.parentId !== null ? `${folder.name.slice(0, cut)}${separator}${name}` : name;
      refuseDuplicate(service, folder.accountId, fullName, folder.id);
      for (const child of descendants(service, folder)) child.name = fullName + child.name.slice(folder.name.length);
      folder.name = fullName;
      folder.displayName = name;
      publishFolders(service, auth.user.id, folder.accountId);
      return state.folderRecord(folder);
    }),

    route('DELETE', '/mail/folders/:id', 'verified', ({ service, state, auth, params }) => {
      const folder = ownFolder(service, auth.user, params.id!);
      if (folder.role !== '') throw badRequest('Special folders cannot be deleted', 'folder_protected');
      const gone = new Set([folder, ...descendants(service, folder)].map((f) => f.id));
      const ids: string[] = [];
      for (const message of [...state.messages.values()]) {
        if (!gone.has(message.folderId)) continue;
        ids.push(message.id);
        state.removeMessage(message.id);
      }
      for (const id of gone) state.folders.delete(id);
      if (ids.length > 0) service.emit(auth.user.id, 'messages.deleted', { ids });
      publishFolders(service, auth.user.id, folder.accountId);
    }),

    route('GET', '/mail/messages', 'verified', ({ state, auth, query }) =>
      listMessages(state, auth.user.id, parseListQuery(query)),
    ),

    route('POST', '/mail/messages/actions', 'verified', act),
    route('POST', '/mail/messages/read-all', 'verified', readAll),

    route('GET', '/mail/messages/:id', 'verified', ({ service, state, auth, params }) =>
      state.fullMessage(ownMessage(service, auth.user, params.id!), service.baseUrl),
    ),

    route('GET', '/mail/messages/:id/parts/:part', 'verified', ({ service, auth, params }) => {
      const message = ownMessage(service, auth.user, params.id!);
      const part = message.attachments.find((a) => a.part === params.part);
      if (!part) throw notFound('Part not found');
      return bytesReply(part.data, part.contentType, part.filename);
    }),

    route('GET', '/mail/threads/:threadId', 'verified', ({ service, state, auth, params, query }) => ({
      items: threadMessages(state, auth.user.id, params.threadId!, query.get('includeTrash') === '1').map((m) =>
        state.fullMessage(m, service.baseUrl),
      ),
    })),
  ];
}
