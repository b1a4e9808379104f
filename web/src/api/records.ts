// The readers of what the service sends: one schema per record kind, from
// which the record types are inferred. The service is a peer and its answers
// are outside input, so nothing reaches a store before it was read here: a
// record that lacks what the page needs is dropped with one warning naming
// its kind and id, and a list keeps its good records, each id once.
import * as v from 'valibot';
import { ApiError } from './client';

const text = v.string();
const time = v.string();
const count = v.pipe(v.number(), v.finite());

/**
 * An enumerated field: a value this build does not know (a newer service may
 * add one) reads as `fallback` rather than costing the whole record.
 */
function known<const T extends readonly [string, ...string[]]>(values: T, fallback: T[number]) {
  return v.fallback(v.picklist(values), fallback);
}

export const AddressSchema = v.object({
  name: v.fallback(text, ''),
  email: text,
});

export const FOLDER_ROLES = ['', 'inbox', 'sent', 'drafts', 'trash', 'junk', 'archive', 'all', 'flagged', 'important'] as const;

export const FolderSchema = v.object({
  id: v.pipe(text, v.nonEmpty()),
  accountId: v.pipe(text, v.nonEmpty()),
  name: text,
  delimiter: v.fallback(text, ''),
  displayName: text,
  role: known(FOLDER_ROLES, ''),
  unreadCount: v.fallback(count, 0),
  sortOrder: v.fallback(count, 0),
  selectable: v.fallback(v.boolean(), true),
  lastSyncedAt: v.fallback(v.nullable(time), null),
});

export const SYNC_STATUSES = ['pending', 'syncing', 'error', 'paused', 'idle'] as const;
export const PAUSED_REASONS = ['inactive', 'admin'] as const;
export const AUTH_TYPES = ['oauth2', 'password'] as const;

export const AccountSchema = v.object({
  id: v.pipe(text, v.nonEmpty()),
  email: text,
  displayName: v.fallback(text, ''),
  senderName: v.fallback(text, ''),
  color: v.fallback(text, ''),
  syncStatus: known(SYNC_STATUSES, 'idle'),
  syncError: v.fallback(text, ''),
  pausedReason: v.fallback(v.nullable(v.picklist(PAUSED_REASONS)), null),
  lastSyncedAt: v.fallback(v.nullable(time), null),
  authType: known(AUTH_TYPES, 'password'),
  provider: v.fallback(text, ''),
});

export const ThreadInfoSchema = v.object({
  count,
  unread: count,
  ids: v.array(text),
  participants: v.array(AddressSchema),
});

// The fields of a list row, each as it must be; a partial change (`message.updated`) is read with the same.
const summaryEntries = {
  id: v.pipe(text, v.nonEmpty()),
  accountId: text,
  folderId: text,
  threadId: text,
  from: AddressSchema,
  subject: text,
  snippet: text,
  date: time,
  seen: v.boolean(),
  flagged: v.boolean(),
  answered: v.boolean(),
  hasAttachments: v.boolean(),
  /** The recipients, so that a row of sent mail can name them; older answers lack it. */
  to: v.optional(v.array(AddressSchema)),
  /** Present on conversation rows. */
  thread: v.optional(ThreadInfoSchema),
};

export const MessageSummarySchema = v.object(summaryEntries);

export const MessageChangeSchema = v.object({
  ...v.partial(v.object(summaryEntries)).entries,
  id: summaryEntries.id,
});

export const AttachmentSchema = v.object({
  part: text,
  filename: v.fallback(text, ''),
  contentType: v.fallback(text, 'application/octet-stream'),
  size: v.fallback(count, 0),
  inline: v.fallback(v.boolean(), false),
  contentId: v.fallback(text, ''),
});

export const MessageBodySchema = v.object({
  html: v.fallback(text, ''),
  text: v.fallback(text, ''),
});

export const MessageSchema = v.object({
  ...summaryEntries,
  to: v.fallback(v.array(AddressSchema), []),
  cc: v.fallback(v.array(AddressSchema), []),
  replyTo: v.fallback(v.array(AddressSchema), []),
  body: MessageBodySchema,
  attachments: v.fallback(v.array(AttachmentSchema), []),
});

const THEMES = ['system', 'light', 'dark'] as const;
const LANGUAGES = ['auto', 'en', 'ru'] as const;

/** Any key may be missing; one that is malformed is left out, never the user with it. */
export const UserSettingsSchema = v.fallback(
  v.object({
    theme: v.fallback(v.optional(v.picklist(THEMES)), undefined),
    language: v.fallback(v.optional(v.picklist(LANGUAGES)), undefined),
    notifications: v.fallback(v.optional(v.boolean()), undefined),
    mutedSenders: v.fallback(v.optional(v.array(text)), undefined),
    threads: v.fallback(v.optional(v.boolean()), undefined),
    loadRemoteImages: v.fallback(v.optional(v.boolean()), undefined),
    previewLines: v.fallback(v.optional(count), undefined),
    signature: v.fallback(v.optional(text), undefined),
  }),
  {},
);

export const UserSchema = v.object({
  id: v.pipe(text, v.nonEmpty()),
  email: text,
  emailVerified: v.boolean(),
  isAdmin: v.fallback(v.boolean(), false),
  displayName: v.fallback(text, ''),
  settings: UserSettingsSchema,
});

export const SessionSchema = v.object({
  id: v.pipe(text, v.nonEmpty()),
  deviceName: v.fallback(text, ''),
  platform: v.fallback(text, ''),
  lastSeenAt: v.fallback(time, ''),
  current: v.optional(v.boolean()),
});

export const FeaturesSchema = v.object({ emailVerification: v.fallback(v.boolean(), false) });

export const CurrentUserAnswerSchema = v.object({
  user: UserSchema,
  session: SessionSchema,
  features: v.fallback(v.optional(FeaturesSchema), undefined),
});

export const SignInAnswerSchema = v.object({
  token: v.pipe(text, v.nonEmpty()),
  user: UserSchema,
  session: SessionSchema,
  features: v.fallback(v.optional(FeaturesSchema), undefined),
  verificationDelivery: v.fallback(v.optional(v.picklist(['sent', 'failed'])), undefined),
});

export type Address = v.InferOutput<typeof AddressSchema>;
export type Folder = v.InferOutput<typeof FolderSchema>;
export type Account = v.InferOutput<typeof AccountSchema>;
export type ThreadInfo = v.InferOutput<typeof ThreadInfoSchema>;
export type MessageSummary = v.InferOutput<typeof MessageSummarySchema>;
export type MessageChange = v.InferOutput<typeof MessageChangeSchema>;
export type Attachment = v.InferOutput<typeof AttachmentSchema>;
export type MessageBody = v.InferOutput<typeof MessageBodySchema>;
export type Message = v.InferOutput<typeof MessageSchema>;
export type UserSettings = v.InferOutput<typeof UserSettingsSchema>;
export type User = v.InferOutput<typeof UserSchema>;
export type Session = v.InferOutput<typeof SessionSchema>;
export type Features = v.InferOutput<typeof FeaturesSchema>;
export type CurrentUserAnswer = v.InferOutput<typeof CurrentUserAnswerSchema>;

/** The status an answer that could not be read fails with: the service answered, but not what it must. */
export const UNREADABLE_STATUS = 502;
export const UNREADABLE_CODE = 'unreadable_answer';
export const UNREADABLE_MESSAGE = 'The server sent an answer that could not be read';

/** An answer, or the part of one, that is not whole: nothing is taken from it. */
export class UnreadableAnswer extends ApiError {
  readonly kind: string;

  constructor(kind: string) {
    super(UNREADABLE_STATUS, UNREADABLE_CODE, UNREADABLE_MESSAGE);
    this.name = 'UnreadableAnswer';
    this.kind = kind;
  }
}

/** The id a dropped record names in its warning, when it has a readable one. */
export function idOf(value: unknown): string {
  if (value === null || typeof value !== 'object') return String(value);
  const id = (value as { id?: unknown }).id;
  return typeof id === 'string' || typeof id === 'number' ? String(id) : '(no id)';
}

function issueText(issues: readonly v.BaseIssue<unknown>[]): string {
  const first = issues[0];
  if (first === undefined) return '';
  const path = v.getDotPath(first);
  return path === null ? first.message : `${path}: ${first.message}`;
}

/** One warning per dropped record, naming its kind and id. */
export function warnDropped(kind: string, id: string, why: string): void {
  console.warn(`Dropped a ${kind} record the page cannot read (id ${id}): ${why}`);
}

/** A whole record, or undefined with one warning; `id` names it when its own id is elsewhere. */
export function readRecord<S extends v.GenericSchema>(
  kind: string,
  schema: S,
  value: unknown,
  id: string = idOf(value),
): v.InferOutput<S> | undefined {
  const result = v.safeParse(schema, value);
  if (result.success) return result.output;
  warnDropped(kind, id, issueText(result.issues));
  return undefined;
}

/** A whole record, else the answer fails as unreadable. */
export function readWhole<S extends v.GenericSchema>(kind: string, schema: S, value: unknown): v.InferOutput<S> {
  const record = readRecord(kind, schema, value);
  if (record === undefined) throw new UnreadableAnswer(kind);
  return record;
}

/** Drops the later of two records with the same id. */
export function uniqueById<T extends { id: string }>(records: readonly T[]): T[] {
  const seen = new Set<string>();
  const kept: T[] = [];
  for (const record of records) {
    if (seen.has(record.id)) continue;
    seen.add(record.id);
    kept.push(record);
  }
  return kept;
}

/** The good records of a list, each id once; what is not a list at all fails as unreadable. */
export function readList<S extends v.GenericSchema<unknown, { id: string }>>(
  kind: string,
  schema: S,
  value: unknown,
): v.InferOutput<S>[] {
  if (!Array.isArray(value)) {
    warnDropped(`${kind} list`, idOf(value), 'not a list');
    throw new UnreadableAnswer(`${kind} list`);
  }
  const records: v.InferOutput<S>[] = [];
  for (const item of value) {
    const record = readRecord(kind, schema, item);
    if (record !== undefined) records.push(record);
  }
  return uniqueById(records);
}

/**
 * The records of a list that must be read whole (a replacement): the list, or
 * why it is not whole (the first record that cannot be read). It warns of
 * nothing itself: the record it belongs to names what is dropped.
 */
export function readWholeList<S extends v.GenericSchema<unknown, { id: string }>>(
  schema: S,
  value: unknown,
): { records: v.InferOutput<S>[] } | { why: string } {
  if (!Array.isArray(value)) return { why: 'not a list' };
  const records: v.InferOutput<S>[] = [];
  for (const item of value) {
    const result = v.safeParse(schema, item);
    if (!result.success) return { why: `record ${idOf(item)}: ${issueText(result.issues)}` };
    records.push(result.output);
  }
  return { records: uniqueById(records) };
}

export const readFolder = (value: unknown) => readRecord('folder', FolderSchema, value);
export const readAccount = (value: unknown) => readRecord('account', AccountSchema, value);
export const readMessageRow = (value: unknown) => readRecord('message row', MessageSummarySchema, value);
export const readMessage = (value: unknown) => readWhole('message', MessageSchema, value);
export const readUser = (value: unknown) => readWhole('user', UserSchema, value);
export const readCurrentUser = (value: unknown) => readWhole('signed-in user', CurrentUserAnswerSchema, value);
export const readSignIn = (value: unknown) => readWhole('sign-in', SignInAnswerSchema, value);
export const readFolders = (value: unknown) => readList('folder', FolderSchema, value);
export const readAccounts = (value: unknown) => readList('account', AccountSchema, value);

function notWhole(kind: string, value: unknown): never {
  warnDropped(kind, idOf(value), 'not a record');
  throw new UnreadableAnswer(kind);
}

export interface MessagesPageRecord {
  items: MessageSummary[];
  nextCursor?: string;
  more?: 'server';
}

/** A page of the message list: its good rows, each once, and its paging. */
export function readMessagesPage(value: unknown): MessagesPageRecord {
  if (value === null || typeof value !== 'object') return notWhole('message list', value);
  const page = value as { items?: unknown; nextCursor?: unknown; more?: unknown };
  const read: MessagesPageRecord = { items: readList('message row', MessageSummarySchema, page.items) };
  if (typeof page.nextCursor === 'string' && page.nextCursor !== '') read.nextCursor = page.nextCursor;
  if (page.more === 'server') read.more = 'server';
  return read;
}

/** The messages of a conversation: its good ones, each once. */
export function readThread(value: unknown): { items: Message[] } {
  if (value === null || typeof value !== 'object') return notWhole('conversation', value);
  return { items: readList('message', MessageSchema, (value as { items?: unknown }).items) };
}
