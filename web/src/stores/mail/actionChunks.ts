// Long selections: the service takes a bounded number of ids per action
// request, so an action over more is sent in chunks. The ids of one list row
// (a conversation) travel in the same chunk, so a chunk's answer can be
// applied to whole rows: what a refused chunk changed is put back, what an
// accepted one changed stays.
import { mailApi, type MessageAction, type MessageSummary } from '@/api';

/** The most ids the service takes in one action request. */
export const ACTION_CHUNK_IDS = 1000;
/** Chunk requests in flight at once; the rest wait for one of them to end. */
const CHUNKS_IN_FLIGHT = 4;

export interface ActionChunk {
  ids: string[];
  /** Ascending positions (as `rowsHolding` gives them) of the rows whose ids travel in this chunk. */
  positions: number[];
}

export interface ChunkAnswers {
  /** The chunks the service refused (or never reached), in chunk order. */
  refused: ActionChunk[];
  /** The first refusal's error; undefined when every chunk was accepted. */
  error: unknown;
}

/**
 * The ids in chunks of at most `size`, each row's ids together (a row with
 * more ids than `size` is the one split). Ids keep their order within a row,
 * rows the order of their first id. Ids that fit one request are one chunk,
 * sent as given.
 */
export function planChunks(
  ids: readonly string[],
  rows: readonly MessageSummary[],
  holding: readonly number[],
  size = ACTION_CHUNK_IDS,
): ActionChunk[] {
  if (ids.length <= size) return [{ ids: [...ids], positions: [...holding] }];

  const wanted = new Set(ids);
  const owner = new Map<string, number>();
  for (const position of holding) {
    const row = rows[position]!;
    if (wanted.has(row.id) && !owner.has(row.id)) owner.set(row.id, position);
    for (const member of row.thread?.ids ?? []) if (wanted.has(member) && !owner.has(member)) owner.set(member, position);
  }

  // One unit per row, one per id no row holds, in the order of first appearance.
  const units = new Map<number | string, { ids: string[]; position: number | undefined }>();
  const sent = new Set<string>();
  for (const id of ids) {
    if (sent.has(id)) continue;
    sent.add(id);
    const position = owner.get(id);
    const key = position ?? `id:${id}`;
    const unit = units.get(key);
    if (unit !== undefined) unit.ids.push(id);
    else units.set(key, { ids: [id], position });
  }

  const chunks: ActionChunk[] = [];
  let current: ActionChunk = { ids: [], positions: [] };
  const close = () => {
    if (current.ids.length === 0) return;
    current.positions.sort((a, b) => a - b);
    chunks.push(current);
    current = { ids: [], positions: [] };
  };
  for (const unit of units.values()) {
    if (current.ids.length + unit.ids.length > size) close();
    for (let start = 0; start < unit.ids.length; start += size) {
      if (start > 0) close();
      for (const id of unit.ids.slice(start, start + size)) current.ids.push(id);
      if (unit.position !== undefined) current.positions.push(unit.position);
    }
  }
  close();
  return chunks;
}

/** Sends every chunk and waits for all the answers, so they are applied together. */
export async function sendChunks(chunks: readonly ActionChunk[], action: MessageAction, folderId?: string): Promise<ChunkAnswers> {
  const refused = new Set<number>();
  let error: unknown = undefined;
  let next = 0;
  const worker = async () => {
    while (next < chunks.length) {
      const index = next;
      next += 1;
      try {
        await mailApi.act(chunks[index]!.ids, action, folderId);
      } catch (reason) {
        if (refused.size === 0) error = reason;
        refused.add(index);
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(CHUNKS_IN_FLIGHT, chunks.length) }, worker));
  return { refused: chunks.filter((_, index) => refused.has(index)), error };
}

/** The ids of the chunks, as one set. */
export function idsOf(chunks: readonly ActionChunk[]): Set<string> {
  const ids = new Set<string>();
  for (const chunk of chunks) for (const id of chunk.ids) ids.add(id);
  return ids;
}
