// Update checks: one shortly after start, then every six hours.
import { isDesktopShell } from '@/platform';
import { check } from '@/shell/updater';
import { relaunch } from '@/shell/process';
import { useUiStore } from '@/stores/ui';

export const FIRST_CHECK_MS = 8000;
export const CHECK_EVERY_MS = 6 * 60 * 60 * 1000;

async function checkForUpdate(): Promise<void> {
  let offered;
  try {
    offered = await check();
  } catch {
    return; // the next check tries again
  }
  // No update keeps an earlier offer: it is still waiting to be installed.
  if (offered === null) return;
  const ui = useUiStore();
  const update = offered;
  ui.update = {
    version: update.version,
    install: async () => {
      ui.updating = true;
      try {
        await update.downloadAndInstall();
        // The installer normally ends the program; this covers one that returns.
        await relaunch();
      } finally {
        ui.updating = false;
      }
    },
  };
}

/** Starts the checks (desktop shell only); they run for the life of the page. */
export function startUpdateChecks(): void {
  if (!isDesktopShell) return;
  setTimeout(() => void checkForUpdate(), FIRST_CHECK_MS);
  setInterval(() => void checkForUpdate(), CHECK_EVERY_MS);
}
