// The frame's meeting points with its host; each does nothing where it does not apply.
export { loadDesktopPrefs, saveDesktopPrefs, DESKTOP_PREFS_DEFAULTS, DESKTOP_PREFS_KEY, type DesktopPrefs } from './prefs';
export { setBadge } from './badge';
export { startUpdateChecks } from './updates';
export { installNativeGuards, type GuardRemover } from './nativeGuards';
export { setupWindowChrome } from './windowChrome';
export { confirmAction } from './confirm';
export { hideSplash } from './splash';
export { saveFile } from './saveFile';
export { openExternal } from './openExternal';
