import { afterEach, describe, expect, it, vi } from 'vitest';
import { effectiveSettings, isSenderMuted, notifyAllowed, SETTING_DEFAULTS } from '@/stores/settings';
import { rootIsDark, startPage } from './harness';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('the theme', () => {
  it('follows a system preference live as the operating system switches', async () => {
    const { auth, scheme } = await startPage({ systemDark: false });
    const store = auth.useAuthStore();
    expect(auth.themePreference.value).toBe('system');
    expect(rootIsDark()).toBe(false);

    scheme.switchTo(true);
    expect(rootIsDark()).toBe(true);
    expect(auth.isDarkTheme()).toBe(true);
    expect(document.documentElement.style.colorScheme).toBe('dark');

    scheme.switchTo(false);
    expect(rootIsDark()).toBe(false);
    expect(document.documentElement.style.colorScheme).toBe('light');

    // A fixed choice ignores the system from then on.
    store.applySettings({ theme: 'light' });
    scheme.switchTo(true);
    expect(rootIsDark()).toBe(false);
  });

  it.each([
    ['system', false, false],
    ['system', true, true],
    ['dark', false, true],
    ['light', true, false],
    ['sepia', true, false],
    ['', true, false],
  ])('the stored preference "%s" with the system dark %s is dark: %s', async (theme, systemDark, dark) => {
    const { auth } = await startPage({ systemDark, stored: { 'quorvelle.settings': JSON.stringify({ theme }) } });
    auth.useAuthStore();
    expect(auth.themePreference.value).toBe(theme);
    expect(auth.isDarkTheme()).toBe(dark);
    expect(rootIsDark()).toBe(dark);
    expect(document.documentElement.style.colorScheme).toBe(dark ? 'dark' : 'light');
  });

  it('applies the system scheme once on load, before any store exists', async () => {
    await startPage({ systemDark: true });
    expect(rootIsDark()).toBe(true);
  });

  it('loads and gives the light theme where the page cannot query the scheme', async () => {
    vi.resetModules();
    document.documentElement.className = 'dark';
    vi.stubGlobal('matchMedia', undefined);
    const settings = await import('@/stores/settings');
    settings.startTheme();
    expect(settings.themePreference.value).toBe('system');
    expect(settings.isDarkTheme()).toBe(false);
    expect(rootIsDark()).toBe(false);
  });
});

describe('isSenderMuted', () => {
  const muted = { mutedSenders: ['News@Shop.example', '  alerts@bank.example  '] };

  it.each([
    ['news@shop.example', true],
    ['NEWS@SHOP.EXAMPLE', true],
    ['  news@shop.example\t', true],
    ['alerts@bank.example', true],
    ['friend@example.com', false],
    ['', false],
    ['   ', false],
  ])('%j is muted: %s', (address, expected) => {
    expect(isSenderMuted(muted, address)).toBe(expected);
  });

  it('is false for a blank address even when the list holds a blank entry', () => {
    expect(isSenderMuted({ mutedSenders: ['', ' '] }, ' ')).toBe(false);
  });

  it('is false without a list', () => {
    expect(isSenderMuted({}, 'news@shop.example')).toBe(false);
  });
});

describe('notifyAllowed', () => {
  it.each([
    [{}, 'a@x.y', true],
    [{ notifications: true }, 'a@x.y', true],
    [{ notifications: false }, 'a@x.y', false],
    [{ mutedSenders: ['a@x.y'] }, 'A@X.Y', false],
    [{ mutedSenders: ['a@x.y'] }, 'b@x.y', true],
  ])('%o for %s allows: %s', (settings, address, expected) => {
    expect(notifyAllowed(settings, address)).toBe(expected);
  });
});

describe('effectiveSettings', () => {
  it.each([
    ['theme', 'system'],
    ['language', 'auto'],
    ['notifications', true],
    ['mutedSenders', []],
    ['threads', true],
    ['loadRemoteImages', false],
    ['previewLines', 2],
    ['signature', ''],
  ] as const)('defaults a missing %s to %j', (key, value) => {
    expect(effectiveSettings({})[key]).toEqual(value);
    expect(SETTING_DEFAULTS[key]).toEqual(value);
  });

  it.each([
    ['notifications', { notifications: false }, false],
    ['threads', { threads: false }, false],
    ['loadRemoteImages', { loadRemoteImages: true }, true],
    ['previewLines', { previewLines: 0 }, 0],
    ['signature', { signature: '--\nAnna' }, '--\nAnna'],
  ] as const)('keeps a given %s', (key, settings, value) => {
    expect(effectiveSettings(settings)[key]).toBe(value);
  });
});
