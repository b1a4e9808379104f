// Mounting the sign-in pages and the add-mailbox form on a fresh page: storage
// first, then the modules load as at start, with a memory router, a fake
// service behind fetch, a mail store holding only the mailbox list, and the
// frame's outside opener recorded.
import { flushPromises, mount } from '@vue/test-utils';
import { vi } from 'vitest';
import { defineComponent, h, reactive, type Component } from 'vue';
import { fakeColourScheme } from '../stores/harness';

export { deferred, fakeService, on, session, user, type ServedRequest } from '../stores/harness';

export const mailStore = reactive({
  accounts: [] as { id: string }[],
  loadAccounts: vi.fn(async () => undefined),
});

export const opened: string[] = [];
export const openExternal = vi.fn(async (address: string) => {
  opened.push(address);
});

// Under a loaded machine the first mount of a file transforms the whole page.
vi.setConfig({ testTimeout: 30_000 });

vi.mock('@/stores/mail', () => ({ useMailStore: () => mailStore }));
vi.mock('@/auth/openOutside', () => ({ openExternal }));

const Stub = (name: string) => defineComponent({ name, render: () => h('div', { 'data-stub': name }) });

export interface MountOptions {
  path?: string;
  stored?: Record<string, string>;
}

/** Starts a page with the given storage and mounts `load()`'s component at `path`. */
export async function mountPage(load: () => Promise<{ default: Component }>, options: MountOptions = {}) {
  vi.resetModules();
  localStorage.clear();
  for (const [key, value] of Object.entries(options.stored ?? {})) localStorage.setItem(key, value);
  fakeColourScheme(false);
  mailStore.accounts = [];
  mailStore.loadAccounts.mockClear();
  openExternal.mockClear();
  opened.length = 0;

  const pinia = await import('pinia');
  const activePinia = pinia.createPinia();
  pinia.setActivePinia(activePinia);
  const { createMemoryHistory, createRouter, RouterView } = await import('vue-router');
  const { default: page } = await load();
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/auth', name: 'auth', component: page },
      { path: '/confirm-email', name: 'confirm-email', component: page },
      { path: '/verify', component: page, props: { mode: 'verify' } },
      { path: '/reset', component: page, props: { mode: 'reset' } },
      { path: '/welcome', component: page },
      { path: '/form', component: page },
      { path: '/mail/:folder?/:message?', name: 'mail', component: Stub('MailPage') },
      { path: '/settings/:tab?', component: Stub('LinkActionPage') },
      { path: '/admin', component: Stub('AdminPage') },
    ],
  });
  await router.push(options.path ?? '/auth');
  await router.isReady();
  const wrapper = mount(RouterView, { global: { plugins: [activePinia, router] }, attachTo: document.body });
  await flushPromises();
  const auth = (await import('@/stores/auth')).useAuthStore();
  const { api } = await import('@/api');
  return { wrapper, router, auth, api };
}
