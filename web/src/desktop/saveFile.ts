// Saving a download: the shell's save dialog, or the browser's download.
import { isDesktopShell } from '@/platform';
import { save } from '@/shell/dialog';
import { writeFile } from '@/shell/fs';

export const DOWNLOAD_URL_LIFETIME_MS = 10_000;

/** Saves the blob under a name the user picks (desktop shell) or as a browser download. Failures reach the caller. */
export async function saveFile(blob: Blob, fileName: string): Promise<void> {
  if (isDesktopShell) {
    const path = await save({ defaultPath: fileName });
    if (path === null) return;
    await writeFile(path, new Uint8Array(await blob.arrayBuffer()));
    return;
  }
  const address = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = address;
  link.download = fileName;
  link.rel = 'noopener';
  link.style.display = 'none';
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    // The download may start after the click returns; the address has to outlive it.
    setTimeout(() => URL.revokeObjectURL(address), DOWNLOAD_URL_LIFETIME_MS);
  }
}
