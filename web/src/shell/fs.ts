// File access inside the shell's file scope (the application's folders, the
// home, downloads, desktop, documents and temporary folders; never the web
// view's own data). Paths are absolute; bytes travel as base64 text in the
// `data` argument.
import { invoke } from './core';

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

/** Writes the whole file, replacing it in one step; with `append`, adds to its end. */
export async function writeFile(path: string, bytes: Bytes, options: { append?: boolean } = {}): Promise<void> {
  await invoke<null>('fs|write_file', { path, data: toBase64(bytes), ...options });
}
