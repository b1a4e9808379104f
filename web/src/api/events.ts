// The reader of the live socket's frames: each event's data is read into its
// record type before any handler sees it. A frame that cannot be read is
// dropped with one warning, never thrown, and the socket goes on.
import * as v from 'valibot';
import {
  AccountSchema,
  FolderSchema,
  idOf,
  MessageChangeSchema,
  MessageSummarySchema,
  readRecord,
  readWholeList,
  UserSettingsSchema,
  warnDropped,
} from './records';
import type { LiveEvent } from './types';

const ids = v.array(v.string());

const dataSchemas = {
  'account.updated': AccountSchema,
  'folder.updated': FolderSchema,
  'message.new': v.object({ message: MessageSummarySchema, notify: v.fallback(v.boolean(), false) }),
  'message.updated': v.object({ message: MessageChangeSchema }),
  'message.flags': v.object({
    id: v.pipe(v.string(), v.nonEmpty()),
    seen: v.optional(v.boolean()),
    flagged: v.optional(v.boolean()),
    answered: v.optional(v.boolean()),
    folderId: v.optional(v.string()),
  }),
  'folder.read': v.object({ ids, folderId: v.string() }),
  'messages.deleted': v.object({ ids }),
} as const;

type Frame = { type: string; data?: unknown };

/** The id a frame's warning names: its record's, else its message's, else its mailbox's. */
function frameId(data: unknown): string {
  if (data === null || typeof data !== 'object') return String(data);
  const record = data as { id?: unknown; message?: unknown; accountId?: unknown };
  if (record.id !== undefined) return idOf(record);
  if (record.message !== undefined) return idOf(record.message);
  return typeof record.accountId === 'string' ? record.accountId : '(no id)';
}

/**
 * All folders of one mailbox replace the ones held, so the list is taken only
 * when every folder in it was read and belongs to that mailbox: a partial
 * list would drop folders the page still needs (the inbox new mail goes to).
 */
function readFoldersUpdate(data: unknown): Extract<LiveEvent, { type: 'folders.updated' }>['data'] | undefined {
  const kind = 'folders.updated';
  if (data === null || typeof data !== 'object') {
    warnDropped(kind, String(data), 'no data');
    return undefined;
  }
  const { accountId, folders } = data as { accountId?: unknown; folders?: unknown };
  if (typeof accountId !== 'string' || accountId === '') {
    warnDropped(kind, '(no id)', 'accountId: no mailbox named');
    return undefined;
  }
  const read = readWholeList(FolderSchema, folders);
  if ('why' in read) {
    warnDropped(kind, accountId, `folders: ${read.why}`);
    return undefined;
  }
  if (read.records.some((folder) => folder.accountId !== accountId)) {
    warnDropped(kind, accountId, 'folders: a folder of another mailbox');
    return undefined;
  }
  return { accountId, folders: read.records };
}

/**
 * The event of one frame, read whole; undefined for a frame of a type this
 * build does not know (dropped quietly) or one whose data cannot be read
 * (dropped with a warning).
 */
export function readLiveEvent(frame: Frame): LiveEvent | undefined {
  const { type, data } = frame;
  switch (type) {
    case 'ready':
    case 'resync':
      return { type, data };
    case 'settings.updated':
      // Every key is read on its own; a malformed one is left out.
      return { type, data: v.parse(UserSettingsSchema, data) };
    case 'folders.updated': {
      const read = readFoldersUpdate(data);
      return read === undefined ? undefined : { type, data: read };
    }
    default: {
      if (!Object.hasOwn(dataSchemas, type)) return undefined;
      const name = type as keyof typeof dataSchemas;
      const read = readRecord(name, dataSchemas[name], data, frameId(data));
      return read === undefined ? undefined : ({ type: name, data: read } as LiveEvent);
    }
  }
}
