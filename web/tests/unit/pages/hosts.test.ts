import { flushPromises } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h } from 'vue';
import { deferred, fakeService, mailStore, mountPage, on } from './harness';

afterEach(() => {
  vi.unstubAllGlobals();
  document.body.innerHTML = '';
});

const created = on('POST', '/mail/accounts', { status: 201, body: {} });

async function addByHand(root: ParentNode) {
  const field = (selector: string) => root.querySelector<HTMLInputElement>(selector)!;
  const set = (input: HTMLInputElement, value: string) => {
    input.value = value;
    input.dispatchEvent(new Event('input'));
  };
  root.querySelector<HTMLButtonElement>('[data-action="toggle-manual"]')!.click();
  await flushPromises();
  set(field('[data-field="email"]'), 'anna@corp.test');
  set(field('[data-field="password"]'), 'secret');
  for (const host of root.querySelectorAll<HTMLInputElement>('[data-field="host"]')) set(host, 'mail.corp.test');
  await flushPromises();
  root.querySelector('form')!.dispatchEvent(new Event('submit', { cancelable: true }));
  await flushPromises();
}

describe('the welcome page', () => {
  it('shows its heading and, once a first mailbox is added, loads the mailboxes and goes on to next', async () => {
    fakeService(created);
    const { wrapper, router } = await mountPage(() => import('@/pages/WelcomePage.vue'), {
      path: '/welcome?next=%2Fsettings%2Faccounts',
    });
    expect(wrapper.find('h1').text()).toBe('Add your first mailbox');
    expect(wrapper.text()).toContain('Gmail, iCloud, Outlook, Yandex, your company mail — anything with IMAP.');
    await addByHand(wrapper.element.parentElement!);
    expect(mailStore.loadAccounts).toHaveBeenCalledTimes(1);
    expect(router.currentRoute.value.fullPath).toBe('/settings/accounts');
  });

  it.each([['/admin'], ['https://evil.example.com/']])('a next of %s lands on the mail view', async (next) => {
    fakeService(created);
    const { wrapper, router } = await mountPage(() => import('@/pages/WelcomePage.vue'), {
      path: `/welcome?next=${encodeURIComponent(next)}`,
    });
    await addByHand(wrapper.element.parentElement!);
    expect(router.currentRoute.value.fullPath).toBe('/mail');
  });
});

describe('the add-mailbox dialog', () => {
  const loadDialog = async () => {
    const { default: AddAccountDialog } = await import('@/components/auth/AddAccountDialog.vue');
    return { default: defineComponent(() => () => h(AddAccountDialog)) };
  };

  it('follows addAccountOpen, closes before the reload and shows "Done" only after it', async () => {
    fakeService(created);
    const reload = deferred<undefined>();
    const { wrapper } = await mountPage(loadDialog, { path: '/form' });
    mailStore.loadAccounts.mockImplementationOnce(() => reload.promise);
    const ui = (await import('@/stores/ui')).useUiStore();
    expect(document.querySelector('[data-add-account-dialog]')).toBeNull();
    ui.addAccountOpen = true;
    await flushPromises();
    const dialog = document.querySelector<HTMLElement>('[data-add-account-dialog]')!;
    expect(dialog.querySelector('h2')?.textContent).toBe('Add mailbox');

    await addByHand(dialog);
    expect(ui.addAccountOpen).toBe(false);
    expect(mailStore.loadAccounts).toHaveBeenCalledTimes(1);
    expect(ui.toasts).toEqual([]);
    reload.release(undefined);
    await flushPromises();
    expect(ui.toasts).toEqual([{ id: 1, text: 'Done', kind: 'success' }]);
    wrapper.unmount();
  });

  it.each(['close', 'cancel'])('the %s button only closes it', async (which) => {
    fakeService();
    await mountPage(loadDialog, { path: '/form' });
    const ui = (await import('@/stores/ui')).useUiStore();
    ui.addAccountOpen = true;
    await flushPromises();
    const selector = which === 'close' ? '[data-add-account-dialog] header button' : '[data-action="cancel"]';
    document.querySelector<HTMLButtonElement>(selector)!.click();
    await flushPromises();
    expect(ui.addAccountOpen).toBe(false);
    expect(mailStore.loadAccounts).not.toHaveBeenCalled();
    expect(ui.toasts).toEqual([]);
  });
});
