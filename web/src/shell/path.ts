// The shell's base folders, by the names the file scope uses, so the page
// can build paths that the file service accepts.
import { invoke } from './core';

export type BaseFolder =
  | 'APPCONFIG'
  | 'APPDATA'
  | 'APPLOCALDATA'
  | 'APPCACHE'
  | 'APPLOG'
  | 'HOME'
  | 'DOWNLOAD'
  | 'DESKTOP'
  | 'DOCUMENT'
  | 'TEMP';

/** The absolute path of a base folder, or of `path` (relative) below it. */
export function resolveDirectory(directory: BaseFolder, path?: string): Promise<string> {
  return invoke<string>('path|resolve_directory', path === undefined ? { directory } : { directory, path });
}

export function downloadDir(): Promise<string> {
  return resolveDirectory('DOWNLOAD');
}
