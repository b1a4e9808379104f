// The settings switches that reach outside the page: the desktop preferences
// go to the shell (faked at its one command function), web push through the
// push module, whose failure the dialog reports.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nextTick, reactive } from 'vue';
import type { VueWrapper } from '@vue/test-utils';
import { setLocale } from '@/i18n';
import { account, clearStubs, errorToasts, fakeService, flush, mountIn, on, session, signedIn } from './setup';

const shell = vi.hoisted(() => ({
  calls: [] as [string, Record<string, unknown>][],
  autostart: false,
}));
const push = vi.hoisted(() => ({
  enable: vi.fn(async () => false),
  disable: vi.fn(async () => undefined),
  enabled: vi.fn(async () => false),
}));
const mail = vi.hoisted(() => ({ store: null as unknown }));

vi.mock('@/platform', async (original) => ({ ...(await original<typeof import('@/platform')>()), isDesktopShell: true }));
vi.mock('@/shell/core', async (original) => ({
  ...(await original<typeof import('@/shell/core')>()),
  invoke: vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    shell.calls.push([cmd, args]);
    if (cmd === 'autostart|is_enabled') return shell.autostart;
    if (cmd === 'autostart|enable') shell.autostart = true;
    if (cmd === 'autostart|disable') shell.autostart = false;
    return null;
  }),
}));
vi.mock('@/push/webPush', () => ({
  pushSupported: () => true,
  enableWebPush: push.enable,
  disableWebPush: push.disable,
  webPushEnabled: push.enabled,
}));
vi.mock('@/stores/mail', () => ({ useMailStore: () => mail.store }));
vi.mock('vue-router', () => ({ useRouter: () => ({ push: vi.fn() }) }));

const SettingsDialog = (await import('@/components/settings/SettingsDialog.vue')).default;

let wrapper: VueWrapper | null = null;

beforeEach(() => {
  shell.calls = [];
  shell.autostart = false;
  push.enable.mockReset().mockResolvedValue(false);
  push.disable.mockClear();
});

afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
  document.body.innerHTML = '';
  clearStubs();
});

async function openGeneral() {
  const stores = signedIn();
  mail.store = reactive({ accounts: [account()], loadAccounts: vi.fn(async () => undefined), reload: vi.fn(async () => undefined), reset: vi.fn() });
  fakeService(on('GET', '/me/sessions', { status: 200, body: [{ ...session, current: true }] }));
  wrapper = mountIn(SettingsDialog);
  stores.ui.openSettings('general');
  await flush();
  await nextTick();
  return stores;
}

function control(id: string): HTMLButtonElement {
  const element = document.getElementById(id);
  if (!(element instanceof HTMLButtonElement)) throw new Error(`no switch #${id}`);
  return element;
}

async function press(id: string): Promise<void> {
  control(id).click();
  await flush();
  await flush();
}

const stored = () => JSON.parse(localStorage.getItem('quorvelle.desktop') ?? 'null') as unknown;

describe('the desktop preference switches', () => {
  it('send "close to tray" to the shell and keep it for the next start', async () => {
    await openGeneral();
    expect(control('settings-close-to-tray').getAttribute('aria-checked')).toBe('true');
    await press('settings-close-to-tray');
    expect(shell.calls).toContainEqual(['set_desktop_prefs', { closeToTray: false }]);
    expect(stored()).toEqual({ closeToTray: false, autostart: false });
    expect(control('settings-close-to-tray').getAttribute('aria-checked')).toBe('false');
  });

  it('turn start with the system on and off through the shell, asking what it holds first', async () => {
    await openGeneral();
    await press('settings-autostart');
    expect(shell.calls.map(([cmd]) => cmd)).toEqual(['set_desktop_prefs', 'autostart|is_enabled', 'autostart|enable']);
    expect(shell.autostart).toBe(true);
    shell.calls = [];
    await press('settings-autostart');
    expect(shell.calls.map(([cmd]) => cmd)).toEqual(['set_desktop_prefs', 'autostart|is_enabled', 'autostart|disable']);
    expect(shell.autostart).toBe(false);
    expect(stored()).toEqual({ closeToTray: true, autostart: false });
  });
});

describe('the web push switch', () => {
  it('a push that cannot be enabled shows the notice and leaves the switch off', async () => {
    await openGeneral();
    await press('settings-push');
    expect(push.enable).toHaveBeenCalledTimes(1);
    expect(errorToasts()).toEqual(["Couldn't enable push: check the notification permission."]);
    expect(control('settings-push').getAttribute('aria-checked')).toBe('false');
  });

  it('an enabled push turns the switch on without a notice; off ends it', async () => {
    push.enable.mockResolvedValue(true);
    await openGeneral();
    await press('settings-push');
    expect(control('settings-push').getAttribute('aria-checked')).toBe('true');
    expect(errorToasts()).toEqual([]);
    await press('settings-push');
    expect(push.disable).toHaveBeenCalledTimes(1);
    expect(control('settings-push').getAttribute('aria-checked')).toBe('false');
  });

  it('a push module that throws counts as a failure, with the notice', async () => {
    push.enable.mockRejectedValue(new Error('worker gone'));
    await openGeneral();
    await press('settings-push');
    expect(errorToasts()).toEqual(["Couldn't enable push: check the notification permission."]);
    expect(control('settings-push').getAttribute('aria-checked')).toBe('false');
  });
});

describe('the names of the switches', () => {
  afterEach(() => setLocale('en'));

  // The headless switch reads its caption once, from the page, when it has an
  // id and no name of its own: a change of language would leave that one behind.
  it.each([
    ['settings-notifications', 'Показывать уведомления', 'Show notifications'],
    ['settings-push', 'Push-уведомления', 'Push notifications'],
    ['settings-threads', 'Группировать в переписки', 'Conversation view'],
    ['settings-images', 'Загружать внешние изображения', 'Load remote images'],
    ['settings-close-to-tray', 'Сворачивать в трей', 'Close to tray'],
    ['settings-autostart', 'Запускать вместе с системой', 'Start with the system'],
  ])('#%s follows a change of language', async (id, russian, english) => {
    await openGeneral();
    expect(control(id).getAttribute('aria-label')).toBe(english);
    setLocale('ru');
    await nextTick();
    expect(control(id).getAttribute('aria-label')).toBe(russian);
  });
});
