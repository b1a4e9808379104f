import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ref } from 'vue';
import type { VueWrapper } from '@vue/test-utils';
import GeneralTab from '@/components/settings/GeneralTab.vue';
import { clearStubs, errorToasts, fakeService, flush, mountIn, on, refusal, signedIn } from './setup';

const permission = vi.hoisted(() => ({ request: vi.fn(() => Promise.resolve(false)) }));
vi.mock('@/live/notify', () => ({ requestNotificationPermission: permission.request }));

const PREFS = { closeToTray: true, autostart: false };
let wrapper: VueWrapper;

function settingsRequests(requests: { method: string; path: string; body: unknown }[]) {
  return requests.filter((request) => request.path === '/me/settings').map((request) => request.body);
}

function mountGeneral(signature = '') {
  // The dialog holds the draft and binds it with v-model.
  const draft = ref(signature);
  wrapper = mountIn(GeneralTab, () => ({
    desktopPrefs: PREFS,
    pushSupported: false,
    pushOn: false,
    signature: draft.value,
    'onUpdate:signature': (value: string) => {
      draft.value = value;
    },
  }));
  return wrapper;
}

beforeEach(() => {
  permission.request.mockClear();
});

afterEach(() => {
  wrapper?.unmount();
  clearStubs();
});

describe('General tab', () => {
  it('the theme button already pressed still sends the setting', async () => {
    signedIn({ theme: 'dark' });
    const { requests } = fakeService(on('PATCH', '/me/settings', { status: 200, body: { theme: 'dark' } }));
    mountGeneral();
    const dark = wrapper.get('[data-theme-choice="dark"]');
    expect(dark.attributes('aria-pressed')).toBe('true');
    await dark.trigger('click');
    await flush();
    expect(settingsRequests(requests)).toEqual([{ theme: 'dark' }]);
  });

  it('the system choice reads "Auto" and is labelled "System"', () => {
    signedIn();
    fakeService();
    mountGeneral();
    const system = wrapper.get('[data-theme-choice="system"]');
    expect(system.text()).toBe('Auto');
    expect(system.attributes('aria-label')).toBe('System');
    expect(system.attributes('aria-pressed')).toBe('true');
  });

  it.each<[string, boolean, boolean, boolean]>([
    ['switching on asks first and sends when granted', true, true, true],
    ['switching on sends even when the permission is refused', true, false, true],
    ['switching off sends without asking', false, true, false],
  ])('%s', async (_name, on_, granted, asks) => {
    const { auth } = signedIn({ notifications: !on_ });
    permission.request.mockResolvedValue(granted);
    const order: string[] = [];
    permission.request.mockImplementation(async () => {
      order.push('ask');
      return granted;
    });
    const { requests } = fakeService(
      on('PATCH', '/me/settings', (request) => {
        order.push('send');
        return { status: 200, body: request.body };
      }),
    );
    mountGeneral();
    await wrapper.get('#settings-notifications').trigger('click');
    await flush();
    expect(settingsRequests(requests)).toEqual([{ notifications: on_ }]);
    expect(order).toEqual(asks ? ['ask', 'send'] : ['send']);
    expect(auth.settings.notifications).toBe(on_);
  });

  it('a refusal keeps the local change and shows the error in a toast', async () => {
    const { auth } = signedIn({ threads: true });
    fakeService(on('PATCH', '/me/settings', refusal('Settings are read-only today')));
    mountGeneral();
    await wrapper.get('#settings-threads').trigger('click');
    await flush();
    expect(auth.settings.threads).toBe(false);
    expect(errorToasts()).toEqual(['Settings are read-only today']);
  });

  it.each<[string, string | undefined, (field: HTMLTextAreaElement) => void, unknown[]]>([
    ['an untouched empty field sends nothing', undefined, () => undefined, []],
    [
      'typing and deleting back to empty sends nothing',
      undefined,
      (field) => {
        field.value = 'x';
        field.dispatchEvent(new Event('input'));
        field.value = '';
        field.dispatchEvent(new Event('input'));
      },
      [],
    ],
    [
      'a new text is sent untrimmed',
      undefined,
      (field) => {
        field.value = '  Anna \n';
        field.dispatchEvent(new Event('input'));
      },
      [{ signature: '  Anna \n' }],
    ],
    [
      'clearing a stored signature sends the empty text',
      '-- Anna',
      (field) => {
        field.value = '';
        field.dispatchEvent(new Event('input'));
      },
      [{ signature: '' }],
    ],
  ])('signature: %s', async (_name, stored, edit, sent) => {
    signedIn(stored === undefined ? {} : { signature: stored });
    const { requests } = fakeService(on('PATCH', '/me/settings', (request) => ({ status: 200, body: request.body })));
    // The dialog sets the draft from the stored signature at every opening.
    mountGeneral(stored ?? '');
    const field = wrapper.get('#settings-signature');
    edit(field.element as HTMLTextAreaElement);
    // The field hands its text on before the next render, as typing does.
    await flush();
    await field.trigger('blur');
    await flush();
    expect(settingsRequests(requests)).toEqual(sent);
  });

  it('sends the number of preview lines as a number and the language as chosen', async () => {
    signedIn();
    const { requests } = fakeService(on('PATCH', '/me/settings', (request) => ({ status: 200, body: request.body })));
    mountGeneral();
    await wrapper.get('#settings-preview-lines').setValue('0');
    await wrapper.get('#settings-language').setValue('ru');
    await flush();
    expect(settingsRequests(requests)).toEqual([{ previewLines: 0 }, { language: 'ru' }]);
  });

  it('unmuting a sender goes through the session store and a refusal leaves the list', async () => {
    const { auth } = signedIn({ mutedSenders: ['news@shop.test'] });
    const { requests } = fakeService(on('PUT', '/me/muted-senders', refusal('Nope')));
    mountGeneral();
    wrapper.get('[data-slot="muted-senders"]').element.setAttribute('open', '');
    await wrapper.get('[aria-label="Enable notifications from news@shop.test"]').trigger('click');
    await flush();
    expect(requests.map((request) => request.body)).toEqual([{ email: 'news@shop.test', muted: false }]);
    expect(auth.settings.mutedSenders).toEqual(['news@shop.test']);
    expect(errorToasts()).toEqual(['Nope']);
  });

  it('shows no desktop application section outside the shell', () => {
    signedIn();
    fakeService();
    mountGeneral();
    expect(wrapper.find('#settings-close-to-tray').exists()).toBe(false);
  });
});
