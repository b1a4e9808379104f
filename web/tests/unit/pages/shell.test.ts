// The pages inside the macOS shell: the drag strip over the title bar, and
// what a shell shows where a browser would show its own origin.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeService, mountPage } from './harness';

vi.mock('@/platform', async (original) => ({
  ...(await original<typeof import('@/platform')>()),
  isShell: true,
  isMacShell: true,
  isDesktopShell: true,
}));

afterEach(() => {
  vi.unstubAllGlobals();
  document.body.innerHTML = '';
});

const TOKEN = 'reset_token_abcdefghijklmnop';

describe('inside the macOS shell', () => {
  it.each([
    ['the sign-in page', true, '/auth', () => import('@/pages/AuthPage.vue')],
    ['the reset page', true, `/reset?token=${TOKEN}`, () => import('@/pages/AuthLinkPage.vue')],
    ['the welcome page', true, '/welcome', () => import('@/pages/WelcomePage.vue')],
    ['the code page', false, '/confirm-email', () => import('@/pages/VerifyCodePage.vue')],
  ])('%s has the 28-pixel drag strip: %s', async (_name, strip, path, load) => {
    fakeService();
    const { wrapper } = await mountPage(load, { path });
    const dragStrip = wrapper.find('[data-slot="drag-strip"]');
    expect(dragStrip.exists()).toBe(strip);
    if (strip) expect(dragStrip.classes()).toEqual(expect.arrayContaining(['drag-region', 'fixed', 'h-7']));
    expect(wrapper.find('[data-slot="auth-layout"]').classes().includes('pt-7')).toBe(strip);
  });

  it('offers no "Open in app" on a link page: the program has it already', async () => {
    fakeService();
    const { wrapper } = await mountPage(() => import('@/pages/AuthLinkPage.vue'), { path: `/reset?token=${TOKEN}` });
    expect(wrapper.find('[data-action="open-app"]').exists()).toBe(false);
  });

  it('shows "—" for an empty server address, which a shell cannot resolve against a page origin', async () => {
    fakeService();
    const { wrapper } = await mountPage(() => import('@/pages/AuthPage.vue'), { stored: { 'quorvelle.server': '' } });
    expect(wrapper.find('[data-action="open-server"]').text()).toBe('Server: —');
  });
});
