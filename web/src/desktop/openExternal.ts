// Opening an address: our own links route inside, the rest leave the program.
import { isShell } from '@/platform';
import { openUrl } from '@/shell/opener';
import { openAppLink } from '@/links/intake';

/** Routes application links inside; opens anything else outside. Failures reach the caller. */
export async function openExternal(address: string): Promise<void> {
  if (openAppLink(address)) return;
  if (isShell) {
    await openUrl(address);
    return;
  }
  window.open(address, '_blank', 'noopener,noreferrer');
}
