// The unread badge on the program's icon: only changed counts go to the shell.
import { isDesktopShell } from '@/platform';
import { setBadgeCount } from '@/shell/desktop';

let lastSent: number | undefined;

/** Sends the count when it differs from the last one sent; desktop shell only, failures ignored. */
export function setBadge(count: number): void {
  if (!isDesktopShell || count === lastSent) return;
  lastSent = count;
  setBadgeCount(count).catch(() => {
    // A badge is a hint; nothing to tell the user.
  });
}
