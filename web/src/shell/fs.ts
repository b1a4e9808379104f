// File access inside the shell's file scope (the application's folders, the
// home, downloads, desktop, documents and temporary folders; never the web
// view's own data). Paths are absolute; bytes travel as base64 text in the
// `data` argument and in the answer of `readFile`.
import { invoke } from './core';

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

export interface OpenOptions {
  read?: boolean;
  write?: boolean;
  append?: boolean;
  truncate?: boolean;
  create?: boolean;
  createNew?: boolean;
}

export type Bytes = Uint8Array | ArrayBuffer;

const CHUNK = 0x8000;

export function toBase64(bytes: Bytes): string {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  let binary = '';
  for (let at = 0; at < view.length; at += CHUNK) {
    binary += String.fromCharCode(...view.subarray(at, at + CHUNK));
  }
  return btoa(binary);
}

export function fromBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Writes the whole file, replacing it in one step; with `append`, adds to its end. */
export async function writeFile(path: string, bytes: Bytes, options: { append?: boolean } = {}): Promise<void> {
  await invoke<null>('fs|write_file', { path, data: toBase64(bytes), ...options });
}

export function writeTextFile(path: string, text: string, options: { append?: boolean } = {}): Promise<void> {
  return writeFile(path, new TextEncoder().encode(text), options);
}

export async function readFile(path: string): Promise<Uint8Array> {
  return fromBase64(await invoke<string>('fs|read_file', { path }));
}

/** The file's text; a file that is not UTF-8 is refused. */
export function readTextFile(path: string): Promise<string> {
  return invoke<string>('fs|read_text_file', { path });
}

export function exists(path: string): Promise<boolean> {
  return invoke<boolean>('fs|exists', { path });
}

export async function mkdir(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  await invoke<null>('fs|mkdir', { path, ...options });
}

/** The folder's entries, sorted by name. */
export function readDir(path: string): Promise<DirEntry[]> {
  return invoke<DirEntry[]>('fs|read_dir', { path });
}

export interface FileHandle {
  readonly rid: number;
  /** Writes at the file's position; answers the number of bytes written. */
  write(bytes: Bytes): Promise<number>;
}

export async function open(path: string, options: OpenOptions = {}): Promise<FileHandle> {
  const rid = await invoke<number>('fs|open', { path, options });
  return {
    rid,
    write: (bytes) => invoke<number>('fs|write', { rid, data: toBase64(bytes) }),
  };
}

interface NextLine {
  line: string | null;
  done: boolean;
}

/** The file's lines without their line breaks, read as they are asked for. */
export async function readTextFileLines(path: string): Promise<AsyncIterableIterator<string>> {
  const rid = await invoke<number>('fs|read_text_file_lines', { path });
  let finished = false;
  const iterator: AsyncIterableIterator<string> = {
    async next(): Promise<IteratorResult<string>> {
      if (finished) return { done: true, value: undefined };
      const next = await invoke<NextLine>('fs|read_text_file_lines_next', { rid });
      if (next.done || next.line === null) {
        finished = true;
        return { done: true, value: undefined };
      }
      return { done: false, value: next.line };
    },
    [Symbol.asyncIterator]() {
      return iterator;
    },
  };
  return iterator;
}
