// The user settings beside the session store: their defaults, the local copy
// and the theme they switch.
import { ref, watch, type Ref } from 'vue';
import type { LanguageSetting, ThemeSetting, UserSettings } from '@/api';
import { SETTING_DEFAULTS } from '@/api/settingsDefaults';
import { isRecord, readJson, writeJson } from '@/lib/storage';

export type { UserSettings };

export const SETTINGS_KEY = 'quorvelle.settings';

/** Every setting with its value when the record does not say. */
export { SETTING_DEFAULTS };

/** The record with each missing key at its default; the booleans follow "only false / only true" switches. */
export function effectiveSettings(settings: UserSettings): Required<UserSettings> {
  return {
    theme: settings.theme ?? SETTING_DEFAULTS.theme,
    language: settings.language ?? SETTING_DEFAULTS.language,
    notifications: settings.notifications !== false,
    mutedSenders: settings.mutedSenders ?? [],
    threads: settings.threads !== false,
    loadRemoteImages: settings.loadRemoteImages === true,
    previewLines: settings.previewLines ?? SETTING_DEFAULTS.previewLines,
    signature: settings.signature ?? SETTING_DEFAULTS.signature,
  };
}

const LANGUAGES: readonly unknown[] = ['auto', 'en', 'ru'] satisfies LanguageSetting[];
const PREVIEW_LINES: readonly unknown[] = [0, 1, 2, 3];

/**
 * The keys of a stored record that hold a value of their own type; any other
 * value is left out, so its default applies. A theme text outside the known
 * three is kept (it gives the light theme); `mutedSenders` never comes from here.
 */
function checkedSettings(record: Record<string, unknown>): UserSettings {
  const checked: UserSettings = {};
  const { theme, language, notifications, threads, loadRemoteImages, previewLines, signature } = record;
  if (typeof theme === 'string') checked.theme = theme as ThemeSetting;
  if (LANGUAGES.includes(language)) checked.language = language as LanguageSetting;
  if (typeof notifications === 'boolean') checked.notifications = notifications;
  if (typeof threads === 'boolean') checked.threads = threads;
  if (typeof loadRemoteImages === 'boolean') checked.loadRemoteImages = loadRemoteImages;
  if (PREVIEW_LINES.includes(previewLines)) checked.previewLines = previewLines as number;
  if (typeof signature === 'string') checked.signature = signature;
  return checked;
}

function isTextList(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((entry) => typeof entry === 'string');
}

/**
 * Settings the service sends unasked (a live change from another device),
 * checked key by key as the local copy is; a list of muted senders is taken
 * only when every entry is an address text. Anything but an object gives an
 * empty record.
 */
export function receivedSettings(data: unknown): UserSettings {
  if (!isRecord(data)) return {};
  const checked = checkedSettings(data);
  if (isTextList(data.mutedSenders)) checked.mutedSenders = [...data.mutedSenders];
  return checked;
}

/**
 * The local copy, with `mutedSenders` empty: those only ever come from the
 * service. Missing, unreadable or non-object text gives an empty record.
 */
export function readStoredSettings(): UserSettings {
  const stored = readJson(SETTINGS_KEY, (value) => (isRecord(value) ? checkedSettings(value) : undefined));
  return stored === undefined ? {} : { ...stored, mutedSenders: [] };
}

/** The settings that belong to the device rather than to whoever signed in: the look. */
export function deviceSettings(settings: UserSettings): UserSettings {
  const kept: UserSettings = {};
  if (settings.theme !== undefined) kept.theme = settings.theme;
  if (settings.language !== undefined) kept.language = settings.language;
  return kept;
}

/** Rewrites the local copy without `mutedSenders`; a failing write is skipped. */
export function writeStoredSettings(settings: UserSettings): void {
  const { mutedSenders: _muted, ...kept } = settings;
  writeJson(SETTINGS_KEY, kept);
}

function normalizedAddress(address: string): string {
  return address.trim().toLowerCase();
}

/** Whether new mail from `address` is muted; an empty or blank address never is. */
export function isSenderMuted(settings: UserSettings, address: string): boolean {
  const wanted = normalizedAddress(address);
  if (wanted === '') return false;
  return (settings.mutedSenders ?? []).some((entry) => normalizedAddress(entry) === wanted);
}

/** Whether new mail from `address` may raise a notification. */
export function notifyAllowed(settings: UserSettings, address: string): boolean {
  return settings.notifications !== false && !isSenderMuted(settings, address);
}

/** A stored value outside the known three is kept as it came and gives the light theme. */
export type ThemePreference = ThemeSetting | (string & {});

/** The theme preference in force; the session store sets it from the settings. */
export const themePreference: Ref<ThemePreference> = ref<ThemePreference>('system');

const DARK_QUERY = '(prefers-color-scheme: dark)';
const systemDark = ref(false);

function followSystemScheme(): void {
  if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return;
  const query = window.matchMedia(DARK_QUERY);
  systemDark.value = query.matches;
  query.addEventListener('change', (event) => {
    systemDark.value = event.matches;
  });
}

/** Whether the dark theme is in effect now (reactive inside computed values and watchers). */
export function isDarkTheme(): boolean {
  return themePreference.value === 'dark' || (themePreference.value === 'system' && systemDark.value);
}

function applyTheme(): void {
  if (typeof document === 'undefined') return;
  const dark = isDarkTheme();
  const root = document.documentElement;
  root.classList.toggle('dark', dark);
  root.style.colorScheme = dark ? 'dark' : 'light';
}

let themeStarted = false;

/**
 * Follows the system scheme and keeps the root class in step with the theme;
 * the entry script starts it once, before the application mounts.
 */
export function startTheme(): void {
  if (themeStarted) return;
  themeStarted = true;
  followSystemScheme();
  // Synchronous, so the root class never lags a change of either input.
  watch([themePreference, systemDark], applyTheme, { immediate: true, flush: 'sync' });
}
