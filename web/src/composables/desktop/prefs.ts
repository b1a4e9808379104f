// The desktop preferences: kept in the web view's storage, pushed to the shell.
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

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The defaults overlaid with the stored record; the defaults alone when there is none or it is not JSON. */
export function loadDesktopPrefs(): DesktopPrefs {
  let stored: unknown;
  try {
    stored = JSON.parse(storage()?.getItem(DESKTOP_PREFS_KEY) ?? '');
  } catch {
    return { ...DESKTOP_PREFS_DEFAULTS };
  }
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return { ...DESKTOP_PREFS_DEFAULTS };
  const record = stored as Partial<Record<keyof DesktopPrefs, unknown>>;
  // Only values of the right type overlay a default, so a damaged record cannot send the shell garbage.
  return {
    closeToTray: typeof record.closeToTray === 'boolean' ? record.closeToTray : DESKTOP_PREFS_DEFAULTS.closeToTray,
    autostart: typeof record.autostart === 'boolean' ? record.autostart : DESKTOP_PREFS_DEFAULTS.autostart,
  };
}

/**
 * Stores the preferences and brings the shell in line with them. Desktop
 * shell only; best effort: the first failing step ends it without a message.
 */
export async function saveDesktopPrefs(prefs: DesktopPrefs): Promise<void> {
  if (!isDesktopShell) return;
  try {
    storage()?.setItem(DESKTOP_PREFS_KEY, JSON.stringify(prefs));
  } catch {
    // The shell still gets the preferences for this run.
  }
  try {
    await setDesktopPrefs({ closeToTray: prefs.closeToTray });
    const enabled = await autostart.isEnabled();
    if (enabled !== prefs.autostart) await (prefs.autostart ? autostart.enable() : autostart.disable());
  } catch {
    // Nothing the user could do about it here; the settings dialog shows the stored choice.
  }
}
