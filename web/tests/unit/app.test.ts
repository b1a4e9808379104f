import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { removeFakeBridge } from './shell/fakeBridge';
import { user } from './stores/harness';
import { makeRouter } from './router/router';
import { callsOf, insideShell } from './desktop/where';

async function mountApp(options: { ready?: boolean } = {}) {
  const bridge = insideShell();
  localStorage.setItem('quorvelle.desktop', '{"autostart":true}');
  bridge.answer('autostart|is_enabled', true);
  const { createPinia, setActivePinia } = await import('pinia');
  const pinia = createPinia();
  setActivePinia(pinia);
  const { useAuthStore } = await import('@/stores/auth');
  const { useUiStore } = await import('@/stores/ui');
  const { useMailStore } = await import('@/stores/mail');
  const auth = useAuthStore();
  auth.ready = options.ready ?? true;
  auth.user = user({ id: 'u1' });
  const router = await makeRouter();
  await router.push('/mail/inbox');
  const App = (await import('@/App.vue')).default;
  const wrapper = mount(App, { global: { plugins: [pinia, router] }, attachTo: document.body });
  await flushPromises();
  return { bridge, auth, ui: useUiStore(), mail: useMailStore(), router, wrapper };
}

afterEach(() => {
  removeFakeBridge();
  document.body.innerHTML = '';
  localStorage.clear();
});

// The first test loads the whole application's modules afresh, which takes a while on a busy machine.
describe('the root component in the desktop shell', { timeout: 30_000 }, () => {
  it('pushes the stored desktop preferences at mount', async () => {
    const { bridge, wrapper } = await mountApp();
    expect(callsOf(bridge, 'set_desktop_prefs')).toEqual([{ closeToTray: true }]);
    wrapper.unmount();
  });

  it('opens a new letter when the tray asks for one', async () => {
    const { bridge, ui, wrapper } = await mountApp();
    bridge.dispatch('tray:compose', null);
    expect(ui.composeOpen).toBe(true);
    expect(ui.composeDraft).toEqual({ mode: 'new' });
    wrapper.unmount();
  });

  it('follows the unified unread count with the badge', async () => {
    const { bridge, mail, wrapper } = await mountApp();
    mail.folders = [
      { id: 'f1', accountId: 'a1', role: 'inbox', unreadCount: 3 },
      { id: 'f2', accountId: 'a2', role: 'inbox', unreadCount: 1 },
      { id: 'f3', accountId: 'a1', role: 'archive', unreadCount: 9 },
    ] as typeof mail.folders;
    await flushPromises();
    mail.reset();
    await flushPromises();
    expect(callsOf(bridge, 'set_badge')).toEqual([{ count: 0 }, { count: 4 }, { count: 0 }]);
    wrapper.unmount();
  });

  it('forgets the session on an unauthorised answer and asks to sign in again, coming back here', async () => {
    const { auth, router, mail, wrapper } = await mountApp();
    const reset = vi.spyOn(mail, 'reset');
    window.dispatchEvent(new CustomEvent('quorvelle:unauthorized'));
    await flushPromises();
    expect(auth.user).toBeNull();
    expect(reset).toHaveBeenCalled();
    expect(router.currentRoute.value.fullPath).toBe('/auth?next=/mail/inbox');
    wrapper.unmount();
  });

  it.each([
    ['the same user', 'u1', '/mail/inbox'],
    ['another user', 'u2', '/mail'],
  ])('takes only the user whose session ended back to the address: %s (%s) goes to %s', async (_name, signingIn, landing) => {
    const { router, wrapper } = await mountApp();
    // Loaded after the mount, which starts the modules afresh.
    const { nextAfterSignIn } = await import('@/auth/sessionEnd');
    window.dispatchEvent(new CustomEvent('quorvelle:unauthorized'));
    await flushPromises();
    expect(nextAfterSignIn(router.currentRoute.value.query.next, signingIn)).toBe(landing);
    wrapper.unmount();
  });

  it('notes no ended session while the restore still runs, when nobody is known yet', async () => {
    const { auth, wrapper } = await mountApp({ ready: false });
    const { nextAfterSignIn } = await import('@/auth/sessionEnd');
    auth.ready = false;
    window.dispatchEvent(new CustomEvent('quorvelle:unauthorized'));
    await flushPromises();
    // The guard's own next is a link to follow, for whoever signs in.
    expect(nextAfterSignIn('/mail/inbox', 'u2')).toBe('/mail/inbox');
    wrapper.unmount();
  });

  it('leaves the way on to the guard while the session restore still runs', async () => {
    const { auth, router, wrapper } = await mountApp({ ready: false });
    auth.ready = false;
    const replace = vi.spyOn(router, 'replace');
    window.dispatchEvent(new CustomEvent('quorvelle:unauthorized'));
    await flushPromises();
    expect(auth.user).toBeNull();
    expect(replace).not.toHaveBeenCalled();
    wrapper.unmount();
  });

  it("empties the previous user's mail and dialogs as soon as the user changes", async () => {
    const { auth, ui, mail, wrapper } = await mountApp();
    ui.compose({ subject: 'Draft of u1' });
    ui.openSettings('profile');
    mail.loaded = true;
    auth.user = user({ id: 'u2' });
    // Synchronously, before anything can read the old state.
    expect([ui.composeOpen, ui.settingsOpen, mail.loaded]).toEqual([false, false, false]);
    expect(ui.composeDraft).toEqual({});
    wrapper.unmount();
  });
});
