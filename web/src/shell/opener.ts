// Opening outside the program: addresses of the schemes the grant admits
// (mailto:, tel:, http:, https:) and the folder of a saved file.
import { invoke } from './core';

export async function openUrl(url: string): Promise<void> {
  await invoke<null>('opener|open_url', { url });
}
