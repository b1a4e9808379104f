// The service's records as they travel; times are ISO 8601 texts, identifiers opaque texts.
import type { PlatformName } from '../platform/detect';
import type { AUTH_TYPES, FOLDER_ROLES, PAUSED_REASONS, SYNC_STATUSES } from './records';

// The records the service sends are read by the schemas in records.ts; their types come from there.
export type {
  Account,
  Address,
  Attachment,
  CurrentUserAnswer,
  Features,
  Folder,
  Message,
  MessageBody,
  MessageChange,
  MessageSummary,
  Session,
  ThreadInfo,
  User,
  UserSettings,
} from './records';
import type { Account, Address, Features, Folder, MessageChange, MessageSummary, Session, User, UserSettings } from './records';

// Declared once, with the platform detection that produces it.
export type { PlatformName };

export interface Device {
  name: string;
  platform: PlatformName;
}

export type ThemeSetting = 'system' | 'light' | 'dark';
export type LanguageSetting = 'auto' | 'en' | 'ru';

export type VerificationDelivery = 'sent' | 'failed';

export interface SignInAnswer {
  token: string;
  user: User;
  session: Session;
  features?: Features;
  verificationDelivery?: VerificationDelivery;
}

export type SyncStatus = (typeof SYNC_STATUSES)[number];
export type PausedReason = (typeof PAUSED_REASONS)[number];
export type AuthType = (typeof AUTH_TYPES)[number];

export type AccountPatch = { displayName: string } | { senderName: string } | { color: string };

export type FolderRole = (typeof FOLDER_ROLES)[number];

export interface MessagesPage {
  items: MessageSummary[];
  nextCursor?: string;
  more?: 'server';
}

export type ComposeMode = 'new' | 'reply' | 'replyAll' | 'forward';

/** What every letter being written carries: its recipients and its content. */
export interface LetterFields {
  accountId: string;
  to: Address[];
  cc: Address[];
  bcc: Address[];
  subject: string;
  html: string;
  text: string;
}

export interface Draft extends LetterFields {
  id: string;
  mode: ComposeMode;
}

export interface DraftSaveBody extends LetterFields {
  /** The message replied to, in the modes `reply` and `replyAll` only. */
  replyTo?: string;
  mode?: ComposeMode;
}

export interface SendPayload extends LetterFields {
  replyTo?: string;
  /** The stored draft to drop once sent. */
  draftId?: string;
}

export type ServerSecurity = 'tls' | 'starttls' | 'none';

export interface ServerRecord {
  host: string;
  port: number;
  security: ServerSecurity;
  username: string;
}

export type AutoconfigNote = 'app_password_required' | 'oauth_recommended' | 'unsupported_provider';

export interface AutoconfigAnswer {
  provider?: string;
  imap: ServerRecord;
  smtp: ServerRecord;
  notes?: AutoconfigNote[];
}

export interface MailboxCreationBody {
  email: string;
  password: string;
  displayName?: string;
  imap?: ServerRecord;
  smtp?: ServerRecord;
}

export type MessageAction =
  | 'read'
  | 'unread'
  | 'flag'
  | 'unflag'
  | 'archive'
  | 'trash'
  | 'junk'
  | 'notjunk'
  | 'inbox'
  | 'move'
  | 'delete';

/** Keys of the message-list query; a key without a value (or false) is not sent. */
export interface MessageQuery {
  folder?: string;
  role?: 'inbox';
  unread?: boolean;
  flagged?: boolean;
  q?: string;
  cursor?: string;
  limit?: number;
  older?: boolean;
  deep?: boolean;
  threads?: boolean;
}

export type ReadAllTarget = { folderId: string } | { role: 'inbox' };

export type OAuthProvider = 'google' | 'microsoft';

export interface OAuthProviders {
  google?: true;
  microsoft?: true;
}

export type MobilePushKind = 'apns' | 'fcm';

// Administration records.

export interface AdminOverview {
  generatedAt: string;
  overview: {
    users: { total: number; verified: number; new30d: number; active1d: number; active7d: number; active30d: number };
    accounts: {
      total: number;
      running: number;
      errors: number;
      pausedByReason: Record<string, number>;
      /** An empty id stands for a custom server. */
      byProvider: Record<string, number>;
    };
    storage: { databaseBytes: number; messages: number; messagesBytes: number; bodies: number; bodiesBytes: number };
    /** UTC days (YYYY-MM-DD) with at least one sign-up. */
    signupsByDay: { day: string; count: number }[];
  };
  funnel30d: Record<string, number>;
}

export interface AdminUserRow {
  id: string;
  email: string;
  displayName: string;
  emailVerified: boolean;
  accounts: number;
  paused: number;
  syncErrors: number;
  sessions: number;
  lastActiveAt: string | null;
  createdAt: string;
}

export interface AdminEventRow {
  id: string;
  createdAt: string;
  type: string;
  userId?: string;
  props: Record<string, unknown>;
}

export interface AdminAccountRow {
  id: string;
  email: string;
  displayName: string;
  provider: string;
  authType: AuthType;
  syncStatus: SyncStatus;
  pausedReason: PausedReason | null;
  syncError: string;
  usage: { messages: number; messagesBytes: number; bodiesBytes: number };
}

export interface AdminUserDetail {
  user: {
    email: string;
    displayName: string;
    isAdmin: boolean;
    emailVerified: boolean;
    createdAt: string;
    lastActiveAt: string | null;
  };
  sessions: Session[];
  pushDevices: number;
  accounts: AdminAccountRow[];
  events: AdminEventRow[];
}

export interface AdminSyncErrorRow {
  id: string;
  email: string;
  provider: string;
  authType: AuthType;
  imap: { host: string };
  syncError: string;
  lastSyncedAt: string | null;
}

export interface AdminEventQuery {
  type?: string;
  user?: string;
  before?: string;
  limit?: number;
}

export interface Items<T> {
  items: T[];
}

// Live events: every frame of the WebSocket is one JSON text.

export interface MessageFlagsData {
  id: string;
  seen?: boolean;
  flagged?: boolean;
  answered?: boolean;
  folderId?: string;
}

export type LiveEvent =
  | { type: 'ready'; data?: unknown }
  | { type: 'settings.updated'; data: UserSettings }
  | { type: 'account.updated'; data: Account }
  | { type: 'folders.updated'; data: { accountId: string; folders: Folder[] } }
  | { type: 'folder.updated'; data: Folder }
  | { type: 'message.new'; data: { message: MessageSummary; notify: boolean } }
  | { type: 'message.updated'; data: { message: MessageChange } }
  | { type: 'message.flags'; data: MessageFlagsData }
  | { type: 'folder.read'; data: { ids: string[]; folderId: string } }
  | { type: 'messages.deleted'; data: { ids: string[] } }
  | { type: 'resync'; data?: unknown };
