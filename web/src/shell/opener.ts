// Opening outside the program: addresses of the schemes the grant admits
// (mailto:, tel:, http:, https:) and the folder of a saved file.
import { invoke } from './core';

export async function openUrl(url: string): Promise<void> {
  await invoke<null>('opener|open_url', { url });
}

/** Opens the folder that holds `path` (an absolute path inside the file scope). */
export async function revealItemInDir(path: string): Promise<void> {
  await invoke<null>('opener|reveal_item_in_dir', { path });
}
