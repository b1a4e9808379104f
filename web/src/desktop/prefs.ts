// The desktop preferences: kept in the web view's storage, pushed to the shell.
import { isRecord, readJson, writeJson } from '@/lib/storage';
import { isDesktopShell } from '@/platform';
import { setDesktopPrefs } from '@/shell/desktop';
import * as autostart from '@/shell/autostart';

export const DESKTOP_PREFS_KEY = 'quorvelle.desktop';

export interface DesktopPrefs {
  /** Closing the main window hides it in the notification area. */
  closeToTray: boolean;
  /** The program starts with the system, hidden. */
  autostart: boolean;
}

export const DESKTOP_PREFS_DEFAULTS: Readonly<DesktopPrefs> = { closeToTray: true, autostart: false };

/** The defaults overlaid with the stored record; the defaults alone when there is none or it is not JSON. */
export function loadDesktopPrefs(): DesktopPrefs {
  return readJson(DESKTOP_PREFS_KEY, overlaidPrefs) ?? { ...DESKTOP_PREFS_DEFAULTS };
}

function overlaidPrefs(value: unknown): DesktopPrefs | undefined {
  if (!isRecord(value)) return undefined;
  // Only values of the right type overlay a default, so a damaged record cannot send the shell garbage.
  return {
    closeToTray: typeof value.closeToTray === 'boolean' ? value.closeToTray : DESKTOP_PREFS_DEFAULTS.closeToTray,
    autostart: typeof value.autostart === 'boolean' ? value.autostart : DESKTOP_PREFS_DEFAULTS.autostart,
  };
}

/**
 * Stores the preferences and brings the shell in line with them. Desktop
 * shell only; best effort: the first failing step ends it without a message.
 */
export async function saveDesktopPrefs(prefs: DesktopPrefs): Promise<void> {
  if (!isDesktopShell) return;
  // A failing write still leaves the shell the preferences for this run.
  writeJson(DESKTOP_PREFS_KEY, prefs);
  try {
    await setDesktopPrefs({ closeToTray: prefs.closeToTray });
    const enabled = await autostart.isEnabled();
    if (enabled !== prefs.autostart) await (prefs.autostart ? autostart.enable() : autostart.disable());
  } catch {
    // Nothing the user could do about it here; the settings dialog shows the stored choice.
  }
}
