import { afterEach, describe, expect, it, vi } from 'vitest';
import { nextTick, reactive } from 'vue';
import type { VueWrapper } from '@vue/test-utils';
import { account, clearStubs, fakeService, flush, mountIn, on, session, signedIn } from './setup';

const mail = vi.hoisted(() => ({
  store: null as unknown as { accounts: unknown[]; loadAccounts: () => Promise<void>; reload: () => Promise<void>; reset: () => void },
}));
const router = vi.hoisted(() => ({ push: vi.fn() }));
vi.mock('@/stores/mail', () => ({ useMailStore: () => mail.store }));
vi.mock('vue-router', () => ({ useRouter: () => router }));

const SettingsDialog = (await import('@/components/settings/SettingsDialog.vue')).default;

let wrapper: VueWrapper | null = null;

afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
  document.body.innerHTML = '';
  clearStubs();
});

async function openDialog(tab: 'general' | 'accounts' | 'devices' | 'profile' = 'general') {
  const stores = signedIn({ signature: '-- A' });
  mail.store = reactive({
    accounts: [account()],
    loadAccounts: vi.fn(async () => undefined),
    reload: vi.fn(async () => undefined),
    reset: vi.fn(),
  });
  const service = fakeService(on('GET', '/me/sessions', { status: 200, body: [{ ...session, current: true }] }));
  wrapper = mountIn(SettingsDialog);
  stores.ui.openSettings(tab);
  await flush();
  await nextTick();
  return { ...stores, ...service };
}

function dialog(): HTMLElement {
  return document.querySelector<HTMLElement>('[data-slot="settings-dialog"]')!;
}

describe('SettingsDialog', () => {
  it('opens from the ui store on the asked tab, focusing its header, with the version line', async () => {
    await openDialog('devices');
    expect(dialog()).not.toBeNull();
    expect(document.activeElement?.getAttribute('data-slot')).toBe('settings-header');
    const current = dialog().querySelector('[data-slot="settings-tabs"] [aria-current="page"]');
    expect(current?.textContent?.trim()).toBe('Devices');
    expect(dialog().querySelector('[data-slot="settings-tabs"]')?.textContent).toContain('Quorvelle · 0.1.0');
    expect(dialog().textContent).toContain('This device');
  });

  it('loads the sessions and sets the signature draft at every opening', async () => {
    const { ui, requests, auth } = await openDialog();
    expect((dialog().querySelector('#settings-signature') as HTMLTextAreaElement).value).toBe('-- A');
    ui.settingsOpen = false;
    await flush();
    auth.applySettings({ signature: '-- B' });
    ui.openSettings('general');
    await flush();
    await nextTick();
    expect((dialog().querySelector('#settings-signature') as HTMLTextAreaElement).value).toBe('-- B');
    expect(requests.filter((request) => request.path === '/me/sessions')).toHaveLength(2);
  });

  it('the tab buttons set the tab and the close button closes the dialog', async () => {
    const { ui } = await openDialog();
    dialog().querySelector<HTMLButtonElement>('[data-slot="settings-tabs"] [data-tab="profile"]')!.click();
    expect(ui.settingsTab).toBe('profile');
    dialog().querySelector<HTMLButtonElement>('[aria-label="Close"]')!.click();
    expect(ui.settingsOpen).toBe(false);
  });

  it('a mailbox detail has a back button to the list, and Add mailbox opens its dialog', async () => {
    const { ui } = await openDialog('accounts');
    dialog().querySelector<HTMLButtonElement>('[data-slot="mailbox-row"]')!.click();
    await nextTick();
    const back = dialog().querySelector<HTMLButtonElement>('[data-action="back"]')!;
    expect(back.textContent?.trim()).toBe('Mailboxes');
    back.click();
    await nextTick();
    dialog().querySelector<HTMLButtonElement>('[data-slot="add-mailbox"]')!.click();
    expect(ui.settingsOpen).toBe(false);
    expect(ui.addAccountOpen).toBe(true);
  });

  it('the console entry closes the settings and goes to the console', async () => {
    const { ui, auth } = await openDialog('profile');
    auth.user = { ...auth.user!, isAdmin: true };
    await nextTick();
    dialog().querySelector<HTMLButtonElement>('[data-action="admin"]')!.click();
    expect(ui.settingsOpen).toBe(false);
    expect(router.push).toHaveBeenCalledWith({ name: 'admin' });
  });
});
