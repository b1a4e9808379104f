import { flushPromises } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeService, mountPage, on, opened, session, user, type ServedRequest } from './harness';

const loadPage = () => import('@/pages/AuthPage.vue');
const DEFAULT_SERVER = 'https://mail.example.test';

afterEach(() => {
  vi.unstubAllGlobals();
  document.body.innerHTML = '';
});

function signedIn(request: ServedRequest) {
  const body = request.body as { email: string };
  return { status: 200, body: { token: 'tok', user: user({ email: body.email }), session, features: {} } };
}

async function fill(wrapper: Awaited<ReturnType<typeof mountPage>>['wrapper'], values: Record<string, string>) {
  for (const [field, value] of Object.entries(values)) await wrapper.find(`[data-field="${field}"]`).setValue(value);
}

async function submit(wrapper: Awaited<ReturnType<typeof mountPage>>['wrapper']) {
  await wrapper.find('form').trigger('submit');
  await flushPromises();
}

describe('the server field behind the brand mark', () => {
  it.each([
    [0, false],
    [4, false],
    [5, true],
    [7, true],
  ])('%i clicks on the brand mark show the server section: %s', async (clicks, shown) => {
    fakeService();
    const { wrapper } = await mountPage(loadPage);
    for (let i = 0; i < clicks; i += 1) await wrapper.find('[data-action="brand"]').trigger('click');
    expect(wrapper.find('[data-slot="server-section"]').exists()).toBe(shown);
  });

  it('shows at once, with the address, while a custom server is in use', async () => {
    fakeService();
    const { wrapper } = await mountPage(loadPage, { stored: { 'quorvelle.server': 'https://own.example.org' } });
    expect(wrapper.find('[data-action="open-server"]').text()).toBe('Server: https://own.example.org');
  });

  it('names the page\'s own origin for an empty server address in a browser', async () => {
    fakeService();
    const { wrapper } = await mountPage(loadPage, { stored: { 'quorvelle.server': '' } });
    expect(wrapper.find('[data-action="open-server"]').text()).toBe(`Server: ${window.location.origin}`);
  });

  it.each([
    ['one slash', 'https://other.example.test/', 'https://other.example.test'],
    ['several slashes and blanks', '  https://other.example.test///  ', 'https://other.example.test'],
    ['the default server again', `${DEFAULT_SERVER}/`, null],
  ])('an address with %s is stored without them and used for the sign-in', async (_name, typed, stored) => {
    const { requests, fetchMock } = fakeService(on('POST', '/auth/login', signedIn));
    const { wrapper } = await mountPage(loadPage, { stored: { 'quorvelle.token': 'old-token' } });
    for (let i = 0; i < 5; i += 1) await wrapper.find('[data-action="brand"]').trigger('click');
    await wrapper.find('[data-action="open-server"]').trigger('click');
    await fill(wrapper, { server: typed, email: 'anna@example.com', password: 'long enough' });
    await submit(wrapper);
    expect(localStorage.getItem('quorvelle.server')).toBe(stored);
    expect(requests).toHaveLength(1);
    expect(String(fetchMock.mock.calls[0]![0])).toBe(`${stored ?? DEFAULT_SERVER}/api/v1/auth/login`);
  });

  it.each([
    ['as the field stores it', 'https://own.example.org'],
    ['with a trailing slash (an older build or a hand edit)', 'https://own.example.org/'],
    ['with several trailing slashes', 'https://own.example.org///'],
  ])('leaves a stored server %s in storage when the field was never opened, and reads it without the slashes', async (_name, stored) => {
    const { fetchMock } = fakeService(on('POST', '/auth/login', signedIn));
    const { wrapper, api } = await mountPage(loadPage, { stored: { 'quorvelle.server': stored } });
    await fill(wrapper, { email: 'anna@example.com', password: 'long enough' });
    await submit(wrapper);
    expect(localStorage.getItem('quorvelle.server')).toBe(stored);
    expect(api.server).toBe('https://own.example.org');
    expect(String(fetchMock.mock.calls[0]![0])).toBe('https://own.example.org/api/v1/auth/login');
  });
});

describe('sign-in and sign-up', () => {
  it('signs in with the trimmed address and the password as typed, then goes to the mail view', async () => {
    const { requests } = fakeService(on('POST', '/auth/login', signedIn));
    const { wrapper, router, auth } = await mountPage(loadPage);
    await fill(wrapper, { email: '  anna@example.com ', password: ' pass word ' });
    await submit(wrapper);
    expect(requests[0]!.body).toMatchObject({ email: 'anna@example.com', password: ' pass word ' });
    expect(requests[0]!.authorization).toBeNull();
    expect(auth.user?.email).toBe('anna@example.com');
    expect(router.currentRoute.value.fullPath).toBe('/mail');
  });

  it.each([
    ['/settings/devices', '/settings/devices'],
    ['/mail/inbox', '/mail/inbox'],
    ['/admin', '/mail'],
    ['//evil.example.com/mail', '/mail'],
    ['https://evil.example.com/mail', '/mail'],
    ['/welcome', '/mail'],
  ])('next=%s goes on to %s', async (next, landing) => {
    fakeService(on('POST', '/auth/login', signedIn));
    const { wrapper, router } = await mountPage(loadPage, { path: `/auth?next=${encodeURIComponent(next)}` });
    await fill(wrapper, { email: 'anna@example.com', password: 'long enough' });
    await submit(wrapper);
    expect(router.currentRoute.value.fullPath).toBe(landing);
  });

  // The service ended a session (signed out from another device) while the
  // page was at `ended.path`; `next` leads back there only for that same user.
  it.each([
    ['the same user again', 'u1', '/mail/inbox/m1', '/mail/inbox/m1', '/mail/inbox/m1'],
    ['another user', 'u2', '/mail/inbox/m1', '/mail/inbox/m1', '/mail'],
    ['another user, at a folder', 'u2', '/mail/f-sent', '/mail/f-sent', '/mail'],
    ['another user, with a link that came after', 'u2', '/mail/inbox/m1', '/settings/devices', '/settings/devices'],
  ])('%s (ended for %s at %s): next=%s goes on to %s', async (_name, endedFor, endedAt, next, landing) => {
    fakeService(on('POST', '/auth/login', signedIn));
    const { wrapper, router } = await mountPage(loadPage, { path: `/auth?next=${encodeURIComponent(next)}` });
    const { noteSessionEnd } = await import('@/auth/sessionEnd');
    noteSessionEnd(endedFor, endedAt);
    await fill(wrapper, { email: 'anna@example.com', password: 'long enough' });
    await submit(wrapper);
    expect(router.currentRoute.value.fullPath).toBe(landing);
  });

  it('uses up the note of an ended session at the next sign-in, whoever signs in', async () => {
    fakeService(on('POST', '/auth/login', signedIn));
    const { wrapper, router } = await mountPage(loadPage, { path: '/auth?next=/mail/inbox/m1' });
    const { noteSessionEnd } = await import('@/auth/sessionEnd');
    noteSessionEnd('u2', '/mail/inbox/m1');
    await fill(wrapper, { email: 'anna@example.com', password: 'long enough' });
    await submit(wrapper);
    expect(router.currentRoute.value.fullPath).toBe('/mail');
    // Signed out and sent to sign in by a link to that very address: a link, not the ended session's.
    await router.push('/auth?next=/mail/inbox/m1');
    await flushPromises();
    await fill(wrapper, { email: 'anna@example.com', password: 'long enough' });
    await submit(wrapper);
    expect(router.currentRoute.value.fullPath).toBe('/mail/inbox/m1');
  });

  it('signs up with the trimmed name and sends the device', async () => {
    const { requests } = fakeService(on('POST', '/auth/signup', signedIn));
    const { wrapper } = await mountPage(loadPage);
    await wrapper.find('[data-action="mode"]').trigger('click');
    await fill(wrapper, { name: '  Anna  ', email: 'anna@example.com', password: 'secret-one', confirmation: 'secret-one' });
    await submit(wrapper);
    expect(requests[0]!.body).toMatchObject({
      email: 'anna@example.com',
      password: 'secret-one',
      displayName: 'Anna',
      device: { platform: 'web' },
    });
  });

  it('sends nothing when the two passwords differ, shows the mismatch, and a mode switch empties the confirmation', async () => {
    const { requests } = fakeService();
    const { wrapper } = await mountPage(loadPage);
    await wrapper.find('[data-action="mode"]').trigger('click');
    await fill(wrapper, { email: 'anna@example.com', password: 'secret-one', confirmation: 'secret-two' });
    expect(wrapper.find('#signup-password-mismatch').exists()).toBe(false);
    await submit(wrapper);
    expect(requests).toHaveLength(0);
    const line = wrapper.find('#signup-password-mismatch');
    expect(line.text()).toBe('Passwords do not match.');
    expect(line.attributes('role')).toBe('alert');
    const confirmation = wrapper.find('[data-field="confirmation"]');
    expect(confirmation.attributes('aria-invalid')).toBe('true');
    expect(confirmation.attributes('aria-describedby')).toBe('signup-password-mismatch');

    await wrapper.find('[data-action="mode"]').trigger('click');
    await wrapper.find('[data-action="mode"]').trigger('click');
    expect((wrapper.find('[data-field="confirmation"]').element as HTMLInputElement).value).toBe('');
    expect(wrapper.find('#signup-password-mismatch').exists()).toBe(false);
  });

  it('marks the mismatch when the confirmation loses focus', async () => {
    fakeService();
    const { wrapper } = await mountPage(loadPage);
    await wrapper.find('[data-action="mode"]').trigger('click');
    await fill(wrapper, { password: 'secret-one', confirmation: 'secret-on' });
    await wrapper.find('[data-field="confirmation"]').trigger('blur');
    expect(wrapper.find('#signup-password-mismatch').exists()).toBe(true);
  });

  it.each(['signin', 'signup'] as const)('a 7-character password cannot be submitted in %s mode', async (mode) => {
    const { requests } = fakeService(on('POST', '/auth/login', signedIn), on('POST', '/auth/signup', signedIn));
    const { wrapper } = await mountPage(loadPage);
    if (mode === 'signup') await wrapper.find('[data-action="mode"]').trigger('click');
    await fill(wrapper, { email: 'anna@example.com', password: 'seven77' });
    if (mode === 'signup') await fill(wrapper, { confirmation: 'seven77' });
    for (const field of wrapper.findAll('input[type="password"]')) expect(field.attributes('minlength')).toBe('8');
    await submit(wrapper);
    expect(requests).toHaveLength(0);
  });
});

describe('error lines', () => {
  it.each([
    ['a known code', { status: 401, body: { error: { code: 'invalid_credentials', message: 'Wrong email or password' } } }, 'Wrong email or password.'],
    ['rate limiting', { status: 429, body: { error: { code: 'rate_limited', message: 'slow down' } } }, 'Too many attempts. Try again in a minute.'],
    ['a code the catalog lacks', { status: 403, body: { error: { code: 'account_locked', message: 'This account is locked' } } }, 'This account is locked'],
    ['no code, only a message', { status: 500, body: { error: { message: 'Database is down' } } }, 'Database is down'],
    ['no connection', 'offline' as const, "Can't reach the server. Check your connection."],
  ])('%s shows its text', async (_name, answer, text) => {
    fakeService(on('POST', '/auth/login', answer));
    const { wrapper, router } = await mountPage(loadPage);
    await fill(wrapper, { email: 'anna@example.com', password: 'long enough' });
    await submit(wrapper);
    expect(wrapper.find('[data-slot="form-error"]').text()).toBe(text);
    expect(router.currentRoute.value.path).toBe('/auth');
    expect((wrapper.find('[data-field="email"]').element as HTMLInputElement).value).toBe('anna@example.com');
  });
});

describe('the reset-link request', () => {
  it('sends the trimmed address, notes that a link was sent and disables the button', async () => {
    const { requests } = fakeService(on('POST', '/auth/forgot', { status: 204 }));
    const { wrapper } = await mountPage(loadPage);
    await wrapper.find('[data-action="forgot"]').trigger('click');
    expect(wrapper.find('h1').text()).toBe('Reset password');
    expect(wrapper.find('[data-field="password"]').exists()).toBe(false);
    await fill(wrapper, { email: ' anna@example.com ' });
    await submit(wrapper);
    expect(requests[0]!.body).toEqual({ email: 'anna@example.com' });
    expect(wrapper.find('[data-slot="link-sent"]').text()).toBe('If an account exists for this email, a link has been sent.');
    expect(wrapper.find('[data-action="submit"]').attributes('disabled')).toBeDefined();

    await wrapper.find('[data-action="mode"]').trigger('click');
    await wrapper.find('[data-action="forgot"]').trigger('click');
    expect(wrapper.find('[data-slot="link-sent"]').exists()).toBe(false);
  });
});

describe('what the page shows', () => {
  it.each([
    ['signin', 'Sign in to Quorvelle', ['email', 'password']],
    ['signup', 'Create your Quorvelle account', ['name', 'email', 'password', 'confirmation']],
    ['forgot', 'Reset password', ['email']],
  ])('%s mode: the title and the fields in order', async (mode, title, fields) => {
    fakeService();
    const { wrapper } = await mountPage(loadPage);
    if (mode === 'signup') await wrapper.find('[data-action="mode"]').trigger('click');
    if (mode === 'forgot') await wrapper.find('[data-action="forgot"]').trigger('click');
    expect(wrapper.find('h1').text()).toBe(title);
    expect(wrapper.findAll('input').map((input) => input.attributes('data-field'))).toEqual(fields);
  });

  it('focuses the address field on entry', async () => {
    fakeService();
    const { wrapper } = await mountPage(loadPage);
    expect(document.activeElement).toBe(wrapper.find('[data-field="email"]').element);
  });

  it('offers the terms and privacy pages on sign-up, opened outside', async () => {
    fakeService();
    const { wrapper } = await mountPage(loadPage);
    expect(wrapper.find('[data-slot="consent"]').exists()).toBe(false);
    await wrapper.find('[data-action="mode"]').trigger('click');
    const consent = wrapper.find('[data-slot="consent"]');
    expect(consent.text().replace(/\s+/g, ' ')).toBe(
      'By creating an account you accept the Terms of Use and the Privacy Policy',
    );
    for (const button of consent.findAll('button')) await button.trigger('click');
    expect(opened).toEqual(['https://quorvelle.app/terms', 'https://quorvelle.app/privacy']);
  });
});
