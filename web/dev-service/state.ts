// The service's data, held in memory: users and their sessions, mailboxes, folders,
// messages, drafts, push devices, the event log and the mail the service "sent".
import type {
  Account,
  Address,
  Attachment,
  ComposeMode,
  Draft,
  Folder,
  FolderRole,
  LetterFields,
  Message,
  MessageSummary,
  ServerRecord,
  Session,
  ThreadInfo,
  User,
  UserSettings,
} from '../src/api/types';
import { SETTING_DEFAULTS } from '../src/api/settingsDefaults';

export type FullSettings = Required<UserSettings>;

export const DEFAULT_SETTINGS: Readonly<FullSettings> = SETTING_DEFAULTS;

export interface PendingCode {
  value: string;
  expiresAt: number;
  attempts: number;
}

export interface StoredUser {
  id: string;
  email: string;
  displayName: string;
  passwordHash: string;
  emailVerified: boolean;
  isAdmin: boolean;
  settings: FullSettings;
  createdAt: number;
  lastActiveAt: number | null;
  code: PendingCode | null;
  codeSentAt: number | null;
}

export interface StoredSession {
  id: string;
  userId: string;
  tokenDigest: string;
  deviceName: string;
  platform: string;
  createdAt: number;
  lastSeenAt: number;
}

export interface StoredAccount extends Omit<Account, 'lastSyncedAt'> {
  userId: string;
  createdAt: number;
  lastSyncedAt: number | null;
  imap: ServerRecord;
  smtp: ServerRecord;
  /** The mail server refuses the stored password until new credentials are given. */
  credentialsRejected: boolean;
}

export interface StoredFolder extends Omit<Folder, 'unreadCount' | 'lastSyncedAt'> {
  parentId: string | null;
  lastSyncedAt: number | null;
}

export interface StoredAttachment extends Attachment {
  data: Buffer;
}

export interface StoredMessage {
  id: string;
  accountId: string;
  folderId: string;
  threadId: string;
  from: Address;
  to: Address[];
  cc: Address[];
  replyTo: Address[];
  subject: string;
  date: number;
  seen: boolean;
  flagged: boolean;
  answered: boolean;
  html: string;
  text: string;
  attachments: StoredAttachment[];
  /** False while the message is only on the mail server, below the synced window. */
  synced: boolean;
}

export interface StoredDraft extends LetterFields {
  id: string;
  userId: string;
  mode: ComposeMode;
  replyTo?: string;
  messageId: string;
}

export interface PushDevice {
  id: string;
  userId: string;
  sessionId: string;
  kind: string;
  endpoint?: string;
  token?: string;
}

export interface LoggedEvent {
  seq: number;
  id: string;
  createdAt: number;
  type: string;
  userId?: string;
  props: Record<string, unknown>;
}

export type OneTimeKind = 'verify' | 'reset' | 'oauth';

export interface OneTimeToken {
  kind: OneTimeKind;
  userId: string;
  expiresAt: number;
  /** For provider sign-ins: the provider, the address hint and the page that started it. */
  provider?: string;
  hint?: string;
  origin?: string;
}

/** Mail the service would have sent; the control interface shows it to tests. */
export interface OutboxMail {
  to: string;
  kind: 'verification' | 'reset';
  code?: string;
  token?: string;
  link?: string;
  sentAt: string;
}

/** Placeholder in stored HTML for the service's own address, filled in when a body is served. */
export const ASSETS_PLACEHOLDER = '{{assets}}';

const SNIPPET_LENGTH = 140;

export function snippetOf(text: string): string {
  const flat = text.replace(/\s+/g, ' ').trim();
  return flat.length > SNIPPET_LENGTH ? `${flat.slice(0, SNIPPET_LENGTH - 1)}…` : flat;
}

export const iso = (time: number) => new Date(time).toISOString();
const isoOrNull = (time: number | null) => (time === null ? null : iso(time));

export function compareNewestFirst(a: { date: number; id: string }, b: { date: number; id: string }): number {
  return b.date - a.date || (a.id < b.id ? 1 : a.id > b.id ? -1 : 0);
}

export class ServiceState {
  readonly users = new Map<string, StoredUser>();
  readonly sessions = new Map<string, StoredSession>();
  readonly accounts = new Map<string, StoredAccount>();
  readonly folders = new Map<string, StoredFolder>();
  readonly messages = new Map<string, StoredMessage>();
  readonly drafts = new Map<string, StoredDraft>();
  readonly pushDevices = new Map<string, PushDevice>();
  readonly events: LoggedEvent[] = [];
  readonly oneTimeTokens = new Map<string, OneTimeToken>();
  readonly outbox: OutboxMail[] = [];
  /** Times of recent attempts per key, for rate limits. */
  readonly attempts = new Map<string, number[]>();
  features = { emailVerification: true };
  /** Set by the control interface: every count the console shows reads this number instead. */
  consoleCount: number | null = null;
  private readonly counters = new Map<string, number>();

  constructor(readonly now: () => number = Date.now) {}

  /** Opaque ids that fit the link grammar: a prefix and a counter. */
  nextId(prefix: string, width = 4): string {
    const next = (this.counters.get(prefix) ?? 0) + 1;
    this.counters.set(prefix, next);
    return `${prefix}_${String(next).padStart(width, '0')}`;
  }

  userByEmail(email: string): StoredUser | undefined {
    const wanted = email.trim().toLowerCase();
    for (const user of this.users.values()) if (user.email === wanted) return user;
    return undefined;
  }

  sessionByDigest(digest: string): StoredSession | undefined {
    for (const session of this.sessions.values()) if (session.tokenDigest === digest) return session;
    return undefined;
  }

  sessionsOf(userId: string): StoredSession[] {
    return [...this.sessions.values()].filter((s) => s.userId === userId);
  }

  accountsOf(userId: string): StoredAccount[] {
    return [...this.accounts.values()].filter((a) => a.userId === userId);
  }

  foldersOfAccount(accountId: string): StoredFolder[] {
    return [...this.folders.values()]
      .filter((f) => f.accountId === accountId)
      .sort((a, b) => a.sortOrder - b.sortOrder || a.displayName.localeCompare(b.displayName));
  }

  foldersOf(userId: string): StoredFolder[] {
    return this.accountsOf(userId).flatMap((account) => this.foldersOfAccount(account.id));
  }

  folderWithRole(accountId: string, role: FolderRole): StoredFolder | undefined {
    for (const folder of this.folders.values()) if (folder.accountId === accountId && folder.role === role) return folder;
    return undefined;
  }

  /** The user that owns a message, through its mailbox. */
  ownerOfMessage(message: StoredMessage): string | undefined {
    return this.accounts.get(message.accountId)?.userId;
  }

  messagesOf(userId: string): StoredMessage[] {
    const accountIds = new Set(this.accountsOf(userId).map((a) => a.id));
    return [...this.messages.values()].filter((m) => accountIds.has(m.accountId));
  }

  unreadCounts(folderIds: Iterable<string>): Map<string, number> {
    const counts = new Map<string, number>();
    for (const id of folderIds) counts.set(id, 0);
    for (const message of this.messages.values()) {
      const count = counts.get(message.folderId);
      if (count !== undefined && !message.seen) counts.set(message.folderId, count + 1);
    }
    return counts;
  }

  logEvent(type: string, userId: string | undefined, props: Record<string, unknown> = {}, at = this.now()): LoggedEvent {
    const seq = this.events.length + 1;
    const event: LoggedEvent = { seq, id: `evt_${String(seq).padStart(6, '0')}`, createdAt: at, type, props };
    if (userId !== undefined) event.userId = userId;
    this.events.push(event);
    return event;
  }

  removeMessage(id: string): void {
    this.messages.delete(id);
    for (const [draftId, draft] of this.drafts) if (draft.messageId === id) this.drafts.delete(draftId);
  }

  removeAccount(id: string): void {
    for (const message of [...this.messages.values()]) if (message.accountId === id) this.removeMessage(message.id);
    for (const folder of [...this.folders.values()]) if (folder.accountId === id) this.folders.delete(folder.id);
    for (const [draftId, draft] of this.drafts) if (draft.accountId === id) this.drafts.delete(draftId);
    this.accounts.delete(id);
  }

  removeUser(id: string): void {
    for (const account of this.accountsOf(id)) this.removeAccount(account.id);
    for (const session of this.sessionsOf(id)) this.sessions.delete(session.id);
    for (const [deviceId, device] of this.pushDevices) if (device.userId === id) this.pushDevices.delete(deviceId);
    for (const [digest, token] of this.oneTimeTokens) if (token.userId === id) this.oneTimeTokens.delete(digest);
    this.users.delete(id);
  }

  // Records as they travel.

  userRecord(user: StoredUser): User {
    return {
      id: user.id,
      email: user.email,
      emailVerified: user.emailVerified,
      isAdmin: user.isAdmin,
      displayName: user.displayName,
      settings: { ...user.settings, mutedSenders: [...user.settings.mutedSenders] },
    };
  }

  sessionRecord(session: StoredSession, current?: boolean): Session {
    const record: Session = {
      id: session.id,
      deviceName: session.deviceName,
      platform: session.platform,
      lastSeenAt: iso(session.lastSeenAt),
    };
    if (current !== undefined) record.current = current;
    return record;
  }

  accountRecord(account: StoredAccount): Account {
    return {
      id: account.id,
      email: account.email,
      displayName: account.displayName,
      senderName: account.senderName,
      color: account.color,
      syncStatus: account.syncStatus,
      syncError: account.syncError,
      pausedReason: account.pausedReason,
      lastSyncedAt: isoOrNull(account.lastSyncedAt),
      authType: account.authType,
      provider: account.provider,
    };
  }

  folderRecords(folders: StoredFolder[]): Folder[] {
    const counts = this.unreadCounts(folders.map((f) => f.id));
    return folders.map((folder) => ({
      id: folder.id,
      accountId: folder.accountId,
      name: folder.name,
      delimiter: folder.delimiter,
      displayName: folder.displayName,
      role: folder.role,
      unreadCount: counts.get(folder.id) ?? 0,
      sortOrder: folder.sortOrder,
      selectable: folder.selectable,
      lastSyncedAt: isoOrNull(folder.lastSyncedAt),
    }));
  }

  folderRecord(folder: StoredFolder): Folder {
    return this.folderRecords([folder])[0]!;
  }

  summary(message: StoredMessage, thread?: ThreadInfo): MessageSummary {
    const record: MessageSummary = {
      id: message.id,
      accountId: message.accountId,
      folderId: message.folderId,
      threadId: message.threadId,
      from: { ...message.from },
      subject: message.subject,
      snippet: snippetOf(message.text),
      date: iso(message.date),
      seen: message.seen,
      flagged: message.flagged,
      answered: message.answered,
      hasAttachments: message.attachments.some((a) => !a.inline),
      to: message.to.map((a) => ({ ...a })),
    };
    if (thread) record.thread = thread;
    return record;
  }

  fullMessage(message: StoredMessage, assetsBase: string): Message {
    return {
      ...this.summary(message),
      to: message.to.map((a) => ({ ...a })),
      cc: message.cc.map((a) => ({ ...a })),
      replyTo: message.replyTo.map((a) => ({ ...a })),
      body: { html: message.html.split(ASSETS_PLACEHOLDER).join(assetsBase), text: message.text },
      attachments: message.attachments.map(({ data: _data, ...attachment }) => attachment),
    };
  }

  draftRecord(draft: StoredDraft): Draft {
    return {
      id: draft.id,
      accountId: draft.accountId,
      mode: draft.mode,
      to: draft.to,
      cc: draft.cc,
      bcc: draft.bcc,
      subject: draft.subject,
      html: draft.html,
      text: draft.text,
    };
  }

  /** Bytes a message takes on the mail server: its texts and its parts. */
  messageSize(message: StoredMessage): { bytes: number; body: number } {
    const body = Buffer.byteLength(message.html) + Buffer.byteLength(message.text);
    return { bytes: body + message.attachments.reduce((sum, a) => sum + a.size, 0) + 512, body };
  }
}
