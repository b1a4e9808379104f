// A message's inline pictures (its `cid:` parts), kept with its body: in the
// store's memory of full messages and in the offline copy, within their
// bounds, so that showing a message again asks the service for nothing and
// its document is built once, pictures and all. Only images are kept, with
// the image type the part declares, never the type its bytes arrived with:
// an object URL of the sender's HTML would be a page of the application's own
// origin.
import { mailApi, type Attachment, type Message } from '@/api';
import { INLINE_IMAGE_TYPE } from '@/lib/html';
import type { MailContext } from './context';

/** What the store holds of a message's pictures right now. */
export interface HeldParts {
  /** Content id → the picture's bytes. */
  parts: ReadonlyMap<string, Blob>;
  /** Content ids of pictures still on their way. */
  pending: ReadonlySet<string>;
  /** Settles once every picture on its way has come or failed, with the ones that came. */
  arrival: Promise<ReadonlyMap<string, Blob>> | null;
}

/** A picture as the offline copy keeps it: bytes as they are, with the type the part declares. */
export interface StoredPart {
  contentId: string;
  type: string;
  bytes: ArrayBuffer;
}

/** The memory keeps the pictures of this many bytes at most; the oldest bodies' go first (their bodies stay). */
export const PART_MEMORY_BYTES = 32 * 1024 * 1024;
/** A message whose pictures come to more is kept offline without them. */
export const STORED_PARTS_BYTES = 4 * 1024 * 1024;

/** The image type an inline part may be shown as, or null when it is no image to show. */
export function inlineImageType(part: Attachment): string | null {
  const type = (part.contentType ?? '').split(';')[0]!.trim().toLowerCase();
  return INLINE_IMAGE_TYPE.test(type) ? type : null;
}

/** A content id as `cid:` names it: a header's angle brackets are not part of it. */
export function contentIdOf(part: Attachment): string {
  return part.contentId.replace(/^<(.*)>$/, '$1');
}

/** The pictures an HTML body may show by `cid:`. */
export function inlinePictures(message: Message): Attachment[] {
  if ((message.body?.html ?? '').trim() === '') return [];
  return (message.attachments ?? []).filter((part) => part.inline && part.contentId !== '' && inlineImageType(part) !== null);
}

function memoryBytes(ctx: MailContext): number {
  let bytes = 0;
  for (const parts of ctx.priv.partMemory.values()) for (const blob of parts.values()) bytes += blob.size;
  return bytes;
}

function keep(ctx: MailContext, id: string, contentId: string, blob: Blob): void {
  const memory = ctx.priv.partMemory;
  const parts = memory.get(id) ?? new Map<string, Blob>();
  parts.set(contentId, blob);
  memory.set(id, parts);
  // Oldest first, as the bodies go; the pictures of the message being kept go last.
  for (const held of memory.keys()) {
    if (memoryBytes(ctx) <= PART_MEMORY_BYTES) break;
    if (held !== id) memory.delete(held);
  }
}

/**
 * The pictures the offline copy keeps of message `id`; none when it keeps none
 * or cannot be read. A body on its way from the service has them looked up
 * meanwhile, so that the pictures it lacks are asked for as soon as the body
 * names them.
 */
export function storedPictures(ctx: MailContext, id: string): Promise<ReadonlyMap<string, Blob>> {
  return storedParts(ctx, id).catch(() => new Map<string, Blob>());
}

async function storedParts(ctx: MailContext, id: string): Promise<Map<string, Blob>> {
  const stored = await ctx.cache.getParts<StoredPart[]>(id);
  const found = new Map<string, Blob>();
  if (!Array.isArray(stored)) return found;
  for (const part of stored) {
    if (typeof part?.contentId === 'string' && typeof part.type === 'string' && INLINE_IMAGE_TYPE.test(part.type) && part.bytes instanceof ArrayBuffer) {
      found.set(part.contentId, new Blob([part.bytes], { type: part.type }));
    }
  }
  return found;
}

async function writeOffline(ctx: MailContext, id: string, pictures: Attachment[]): Promise<void> {
  const held = ctx.priv.partMemory.get(id);
  if (held === undefined || held.size === 0) return;
  const entries: StoredPart[] = [];
  let bytes = 0;
  for (const part of pictures) {
    const blob = held.get(contentIdOf(part));
    if (blob === undefined) continue;
    bytes += blob.size;
    if (bytes > STORED_PARTS_BYTES) return;
    entries.push({ contentId: contentIdOf(part), type: blob.type, bytes: await blob.arrayBuffer() });
  }
  await ctx.cache.putParts(id, entries);
}

/**
 * Fetches the pictures of `message` the memory lacks (from the offline copy,
 * else from the service, all at once), keeping each as it comes. A picture
 * that fails is left out without a notice; a later showing tries it again.
 */
function fetchParts(
  ctx: MailContext,
  message: Message,
  missing: Attachment[],
  stored: Promise<ReadonlyMap<string, Blob>>,
): Promise<ReadonlyMap<string, Blob>> {
  const { priv } = ctx;
  const id = message.id;
  const session = priv.sessionGeneration;
  const pending = new Set(missing.map(contentIdOf));
  const current = () => session === priv.sessionGeneration && !priv.forgottenParts.has(id);
  const arrival = (async () => {
    const came = new Map<string, Blob>();
    const offline = await stored;
    let fromService = false;
    await Promise.all(
      missing.map(async (part) => {
        const contentId = contentIdOf(part);
        try {
          const stored = offline.get(contentId);
          const blob = stored ?? new Blob([await mailApi.part(id, part.part)], { type: inlineImageType(part) ?? '' });
          fromService ||= stored === undefined;
          came.set(contentId, blob);
          if (current()) keep(ctx, id, contentId, blob);
        } catch {
          // Left out; a later showing asks again.
        } finally {
          pending.delete(contentId);
        }
      }),
    );
    // The offline copy is best effort and written after the pictures are
    // handed over: a failure to write it changes nothing shown, nor does the
    // time it takes.
    if (current() && fromService) void writeOffline(ctx, id, inlinePictures(message)).catch(() => undefined);
    return came;
  })().finally(() => {
    if (priv.partFetches.get(id)?.arrival !== arrival) return;
    priv.partFetches.delete(id);
    priv.forgottenParts.delete(id);
  });
  priv.partFetches.set(id, { pending, arrival });
  return arrival;
}

/**
 * What the store holds of the message's pictures, asking for the ones it lacks
 * (once at a time per message): from the offline copy (`stored`, when already
 * looked up), else from the service.
 */
export function heldParts(ctx: MailContext, message: Message, stored?: Promise<ReadonlyMap<string, Blob>>): HeldParts {
  const { priv } = ctx;
  priv.forgottenParts.delete(message.id);
  const parts = priv.partMemory.get(message.id) ?? new Map<string, Blob>();
  const inFlight = priv.partFetches.get(message.id);
  if (inFlight !== undefined) return { parts, pending: inFlight.pending, arrival: inFlight.arrival };
  const missing = inlinePictures(message).filter((part) => !parts.has(contentIdOf(part)));
  if (missing.length === 0) return { parts, pending: new Set(), arrival: null };
  const arrival = fetchParts(ctx, message, missing, stored ?? storedParts(ctx, message.id));
  return { parts, pending: priv.partFetches.get(message.id)?.pending ?? new Set(), arrival };
}

