// Changes to mailboxes that several routes, the control interface and the demo data
// share, with the live frames each change sends.
import type { Address, FolderRole } from '../src/api/types';
import type { ServiceContext } from './context';
import type { FolderLayout } from './providers';
import type { ServiceState, StoredAccount, StoredAttachment, StoredFolder, StoredMessage } from './state';

const SYNC_STEP_MS = 600;

export function folderDisplayName(name: string, delimiter: string): string {
  if (name.toUpperCase() === 'INBOX') return 'Inbox';
  const last = name.split(delimiter || '/').at(-1) ?? name;
  return last || name;
}

export function addFolder(
  state: ServiceState,
  account: StoredAccount,
  name: string,
  delimiter: string,
  role: FolderRole,
  options: { parentId?: string | null; selectable?: boolean; sortOrder?: number } = {},
): StoredFolder {
  const folder: StoredFolder = {
    id: state.nextId('fld'),
    accountId: account.id,
    name,
    delimiter,
    displayName: folderDisplayName(name, delimiter),
    role,
    sortOrder: options.sortOrder ?? 100 + state.foldersOfAccount(account.id).length,
    selectable: options.selectable ?? true,
    lastSyncedAt: account.lastSyncedAt,
    parentId: options.parentId ?? null,
  };
  state.folders.set(folder.id, folder);
  return folder;
}

/** The standard folders of a provider, with parents found from the names. */
export function createLayout(state: ServiceState, account: StoredAccount, layout: FolderLayout): StoredFolder[] {
  const byName = new Map<string, StoredFolder>();
  return layout.folders.map((entry, index) => {
    const cut = entry.name.lastIndexOf(layout.delimiter);
    const parent = cut > 0 ? byName.get(entry.name.slice(0, cut)) : undefined;
    const folder = addFolder(state, account, entry.name, layout.delimiter, entry.role, {
      parentId: parent?.id ?? null,
      selectable: entry.selectable ?? true,
      sortOrder: index,
    });
    byName.set(entry.name, folder);
    return folder;
  });
}

export interface NewAttachment {
  filename: string;
  contentType: string;
  data: Buffer;
  inline?: boolean;
  contentId?: string;
}

export interface NewMessage {
  from: Address;
  to?: Address[];
  cc?: Address[];
  replyTo?: Address[];
  subject: string;
  text: string;
  html?: string;
  date?: number;
  seen?: boolean;
  flagged?: boolean;
  answered?: boolean;
  threadId?: string;
  attachments?: NewAttachment[];
  synced?: boolean;
}

export function addMessage(state: ServiceState, folder: StoredFolder, input: NewMessage): StoredMessage {
  const attachments: StoredAttachment[] = (input.attachments ?? []).map((a, index) => ({
    part: String(index + 2),
    filename: a.filename,
    contentType: a.contentType,
    size: a.data.length,
    inline: a.inline ?? false,
    contentId: a.contentId ?? '',
    data: a.data,
  }));
  const message: StoredMessage = {
    id: state.nextId('msg', 6),
    accountId: folder.accountId,
    folderId: folder.id,
    threadId: input.threadId ?? state.nextId('thr', 5),
    from: input.from,
    to: input.to ?? [],
    cc: input.cc ?? [],
    replyTo: input.replyTo ?? [],
    subject: input.subject,
    date: input.date ?? state.now(),
    seen: input.seen ?? false,
    flagged: input.flagged ?? false,
    answered: input.answered ?? false,
    html: input.html ?? '',
    text: input.text,
    attachments,
    synced: input.synced ?? true,
  };
  state.messages.set(message.id, message);
  return message;
}

export function publishFolders(service: ServiceContext, userId: string, accountId: string): void {
  const folders = service.state.folderRecords(service.state.foldersOfAccount(accountId));
  service.emit(userId, 'folders.updated', { accountId, folders });
}

/** Fresh unread counts of the folders a change touched. */
export function publishCounts(service: ServiceContext, userId: string, folderIds: Iterable<string>): void {
  for (const id of new Set(folderIds)) {
    const folder = service.state.folders.get(id);
    if (folder) service.emit(userId, 'folder.updated', service.state.folderRecord(folder));
  }
}

export function publishAccount(service: ServiceContext, account: StoredAccount): void {
  service.emit(account.userId, 'account.updated', service.state.accountRecord(account));
}

/** New mail in a mailbox's inbox, announced as it arrives. */
export function deliver(service: ServiceContext, account: StoredAccount, input: NewMessage, notify = true): StoredMessage {
  const state = service.state;
  const inbox = state.folderWithRole(account.id, 'inbox');
  if (!inbox) throw new Error(`mailbox ${account.id} has no inbox`);
  const message = addMessage(state, inbox, input);
  service.emit(account.userId, 'message.new', { message: state.summary(message), notify });
  publishCounts(service, account.userId, [inbox.id]);
  return message;
}

/**
 * A sync run: `syncing`, then `idle` (or `error` while the server refuses the
 * password) a moment later; `fill` adds the mail a first sync brings in.
 */
export function startSync(service: ServiceContext, account: StoredAccount, fill?: () => void): void {
  account.syncStatus = 'syncing';
  account.syncError = '';
  account.pausedReason = null;
  publishAccount(service, account);
  service.later(SYNC_STEP_MS, () => {
    if (!service.state.accounts.has(account.id)) return;
    if (account.credentialsRejected) {
      account.syncStatus = 'error';
      account.syncError = 'IMAP login failed: [AUTHENTICATIONFAILED] Invalid credentials';
    } else {
      fill?.();
      const now = service.state.now();
      account.syncStatus = 'idle';
      account.lastSyncedAt = now;
      for (const folder of service.state.foldersOfAccount(account.id)) folder.lastSyncedAt = now;
    }
    publishAccount(service, account);
    publishFolders(service, account.userId, account.id);
  });
}
