// Signed self-updates. `check` asks the shell's updater for the feed's offer;
// the update's `downloadAndInstall` downloads it, has the shell verify its
// signature and start the installer, after which the program ends with exit
// code 0 and the promise never settles; it rejects when the download, the
// signature or the installer's start fails, and the program runs on. While
// it downloads, the shell raises "updater://download-progress" to this window
// with {rid, chunkLength, downloaded, contentLength}; `onProgress` gets those
// of this update.
import { invoke } from './core';
import { listen } from './event';

export const DOWNLOAD_PROGRESS_EVENT = 'updater://download-progress';

export interface DownloadProgress {
  /** Bytes since the previous report. */
  chunkLength: number;
  downloaded: number;
  /** From the server's Content-Length; null when it sent none. */
  contentLength: number | null;
}

interface ProgressPayload extends DownloadProgress {
  rid: number;
}

interface UpdateRecord {
  rid: number;
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
  rawJson: Record<string, unknown>;
}

export class Update {
  readonly version: string;
  readonly currentVersion: string;
  /** Publication time (RFC 3339), when the feed gave one. */
  readonly date: string | null;
  /** Release notes, when the feed gave them. */
  readonly body: string | null;
  readonly rawJson: Record<string, unknown>;
  readonly #rid: number;

  constructor(record: UpdateRecord) {
    this.#rid = record.rid;
    this.version = record.version;
    this.currentVersion = record.currentVersion;
    this.date = record.date;
    this.body = record.body;
    this.rawJson = record.rawJson;
  }

  /** Downloads the package and keeps it in the shell for `install`. */
  download(onProgress?: (progress: DownloadProgress) => void): Promise<void> {
    return this.#withProgress('updater|download', onProgress);
  }

  /** Verifies and installs a downloaded package; like `downloadAndInstall`, only a failure settles it. */
  async install(): Promise<void> {
    await invoke<null>('updater|install', { rid: this.#rid });
  }

  /** Settles only when it failed: otherwise the program ends with the installer running. */
  downloadAndInstall(onProgress?: (progress: DownloadProgress) => void): Promise<void> {
    return this.#withProgress('updater|download_and_install', onProgress);
  }

  async #withProgress(cmd: string, onProgress?: (progress: DownloadProgress) => void): Promise<void> {
    const rid = this.#rid;
    const stop = onProgress
      ? await listen<ProgressPayload>(DOWNLOAD_PROGRESS_EVENT, ({ payload }) => {
          if (payload.rid !== rid) return;
          onProgress({
            chunkLength: payload.chunkLength,
            downloaded: payload.downloaded,
            contentLength: payload.contentLength,
          });
        })
      : undefined;
    try {
      await invoke<null>(cmd, { rid });
    } finally {
      stop?.();
    }
  }
}

/** The update the feed offers, or null when the running version is current. */
export async function check(): Promise<Update | null> {
  const record = await invoke<UpdateRecord | null>('updater|check');
  return record === null ? null : new Update(record);
}
