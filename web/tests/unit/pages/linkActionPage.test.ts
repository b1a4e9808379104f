import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { flushPromises, mount } from '@vue/test-utils';
import { defineComponent, h } from 'vue';
import { RouterView } from 'vue-router';
import type { Account } from '@/api';
import LinkActionPage from '@/pages/LinkActionPage.vue';
import { useAuthStore } from '@/stores/auth';
import { useMailStore } from '@/stores/mail';
import { useUiStore } from '@/stores/ui';
import { user } from '../stores/harness';
import { makeRouter } from '../router/router';

const linkPages = { '/compose': LinkActionPage, '/settings/:tab?': LinkActionPage, '/oauth/complete': LinkActionPage };
const mailbox = { id: 'acc1', email: 'anna@example.com' } as Account;

interface Visit {
  accounts?: Account[];
  loaded?: boolean;
  loadFails?: boolean;
  /** Runs with the stores in place, before the route is entered. */
  prepare?: () => void;
}

async function visit(path: string, { accounts = [mailbox], loaded = true, loadFails = false, prepare }: Visit = {}) {
  const pinia = createPinia();
  setActivePinia(pinia);
  const auth = useAuthStore();
  auth.ready = true;
  auth.user = user();
  const mail = useMailStore();
  mail.loaded = loaded;
  const load = vi.spyOn(mail, 'loadAccounts').mockImplementation(async () => {
    if (loadFails) throw new Error('offline');
    mail.accounts = accounts;
    mail.loaded = true;
  });
  if (loaded) mail.accounts = accounts;
  prepare?.();
  const router = await makeRouter(linkPages);
  await router.push(path);
  const wrapper = mount(defineComponent({ render: () => h(RouterView) }), { global: { plugins: [pinia, router] } });
  await flushPromises();
  await flushPromises();
  return { wrapper, router, ui: useUiStore(), load, where: () => router.currentRoute.value.fullPath };
}

beforeEach(() => {
  localStorage.clear();
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('the link page', () => {
  it('opens the composer over the mail view with the valid recipients of the link', async () => {
    const { ui, where, load } = await visit('/compose?to=a%40b.cd%3Bword%3Bc%40d.ef&subject=Hi%0Athere&body=Text');
    expect(where()).toBe('/mail');
    expect(load).not.toHaveBeenCalled();
    expect(ui.composeOpen).toBe(true);
    expect(ui.composeDraft).toMatchObject({
      mode: 'new',
      to: [
        { email: 'a@b.cd', name: '' },
        { email: 'c@d.ef', name: '' },
      ],
      subject: 'Hi there',
      text: 'Text',
    });
  });

  it('leaves an open draft alone and says so', async () => {
    const { ui, where } = await visitWithDraft();
    expect(where()).toBe('/mail');
    expect(ui.composeDraft).toEqual({ mode: 'reply', subject: 'Kept' });
    expect(ui.toasts.map((toast) => toast.text)).toEqual([
      'A draft is already open. Save or close it, then open the link again.',
    ]);
  });

  it.each([
    ['/settings/devices', 'devices'],
    ['/settings', 'general'],
    ['/oauth/complete', 'accounts'],
  ])('%s opens the settings on the tab %s and closes the add-mailbox dialog', async (path, tab) => {
    const { ui, where } = await visit(path);
    expect(where()).toBe('/mail');
    expect([ui.settingsOpen, ui.settingsTab, ui.addAccountOpen]).toEqual([true, tab, false]);
  });

  it('reloads the mailboxes after a provider sign-in even when they are loaded', async () => {
    const { load } = await visit('/oauth/complete');
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('sends a user without a mailbox to the welcome page, keeping the link', async () => {
    const { where } = await visit('/settings/devices', { accounts: [], loaded: false });
    expect(where()).toBe('/welcome?next=/settings/devices');
  });

  it('stays on its loading surface when the mailboxes cannot be loaded', async () => {
    const { where, wrapper, ui } = await visit('/compose?to=a%40b.cd', { loaded: false, loadFails: true });
    expect(where()).toBe('/compose?to=a%40b.cd');
    expect(wrapper.get('[role="status"]').attributes('aria-label')).toBe('Loading…');
    expect(ui.composeOpen).toBe(false);
  });
});

function visitWithDraft() {
  return visit('/compose?to=x%40y.zz', {
    prepare() {
      const ui = useUiStore();
      ui.composeOpen = true;
      ui.composeDraft = { mode: 'reply', subject: 'Kept' };
    },
  });
}
