import { flushPromises } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { VerificationDelivery } from '@/api';
import { fakeService, mountPage, on, session, user, type ServedRequest } from './harness';

const loadPage = () => import('@/pages/VerifyCodePage.vue');

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  document.body.innerHTML = '';
});

const unverified = user({ email: 'new.user@example.com', emailVerified: false });
const me = (verified: boolean) => ({
  status: 200,
  body: { user: { ...unverified, emailVerified: verified }, session, features: { emailVerification: true } },
});
const signIn = (delivery?: VerificationDelivery) =>
  on('POST', '/auth/login', {
    status: 200,
    body: { token: 'tok', user: unverified, session, features: { emailVerification: true }, verificationDelivery: delivery },
  });

/** The code page entered right after a sign-in whose mail went as `delivery` says. */
async function enter(delivery: VerificationDelivery | undefined, ...routes: Parameters<typeof fakeService>) {
  const service = fakeService(signIn(delivery), ...routes);
  const mounted = await mountPage(loadPage, { path: '/mail' });
  // Signed in before the page appears, as the guard would have it.
  await mounted.auth.login('new.user@example.com', 'long enough');
  await mounted.router.push('/confirm-email?next=%2Fsettings%2Fprofile');
  await flushPromises();
  return { ...service, ...mounted };
}

const resendRequests = (requests: ServedRequest[]) => requests.filter((r) => r.path === '/auth/resend-verification');

describe('the code field', () => {
  it.each([
    ['12a3 4-5', '12345', false],
    ['123456', '123456', true],
    ['1234567', '123456', true],
    [' 12-34-56 ', '123456', true],
    ['abc', '', false],
  ])('typing %j keeps %j; confirm enabled: %s', async (typed, kept, enabled) => {
    const { wrapper } = await enter('sent');
    const field = wrapper.find('[data-field="code"]');
    await field.setValue(typed);
    expect((field.element as HTMLInputElement).value).toBe(kept);
    expect(wrapper.find('[data-action="confirm"]').attributes('disabled') === undefined).toBe(enabled);
  });

  it('has the one-time-code hints and is focused on entry', async () => {
    const { wrapper } = await enter('sent');
    const field = wrapper.find('[data-field="code"]');
    expect(field.attributes()).toMatchObject({ inputmode: 'numeric', autocomplete: 'one-time-code', pattern: '[0-9]{6}' });
    expect(document.activeElement).toBe(field.element);
    expect(wrapper.find('[data-slot="code-email"]').text()).toBe('new.user@example.com');
  });
});

describe('on entry', () => {
  it('after a mailed code shows the sent note and a 60-second countdown without sending again', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const { wrapper, requests } = await enter('sent');
    expect(wrapper.find('[data-slot="code-sent"]').text()).toBe('Email sent. Check your spam folder if you cannot find it.');
    const resend = wrapper.find('[data-action="resend"]');
    expect(resend.text()).toBe('Send another code in 60s');
    expect(resend.attributes('disabled')).toBeDefined();
    vi.advanceTimersByTime(1000);
    await flushPromises();
    expect(resend.text()).toBe('Send another code in 59s');
    vi.advanceTimersByTime(59_000);
    await flushPromises();
    expect(resend.text()).toBe('Send another code');
    expect(resend.attributes('disabled')).toBeUndefined();
    expect(resendRequests(requests)).toHaveLength(0);
  });

  it('after a sign-in whose mail failed shows the delivery error and sends nothing', async () => {
    const { wrapper, requests } = await enter('failed');
    expect(wrapper.find('[data-slot="form-error"]').text()).toBe('Could not send the code. Please try again.');
    expect(wrapper.find('[data-slot="code-sent"]').exists()).toBe(false);
    expect(resendRequests(requests)).toHaveLength(0);
  });

  it('without a delivery state asks for a code at once', async () => {
    const { wrapper, requests, auth } = await enter(undefined, on('POST', '/auth/resend-verification', { status: 204 }));
    expect(resendRequests(requests)).toHaveLength(1);
    expect(wrapper.find('[data-slot="code-sent"]').exists()).toBe(true);
    expect(auth.verificationDelivery).toBe('sent');
  });
});

describe('another code', () => {
  it.each([
    ['the cooldown answer', true, '', { status: 429, body: { error: { code: 'verification_cooldown', message: 'Wait 41 s' } } }],
    ['an unknown code', false, "Can't reach the server. Check your connection.", { status: 418, body: { error: { code: 'teapot', message: 'I am a teapot' } } }],
    ['no connection', false, "Can't reach the server. Check your connection.", 'offline' as const],
    ['a mail failure', false, 'Could not send the code. Please try again.', { status: 503, body: { error: { code: 'email_unavailable', message: 'SMTP down' } } }],
  ])('%s: countdown restarted %s, error %j', async (_name, restarted, error, answer) => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const { wrapper, requests } = await enter('sent', on('POST', '/auth/resend-verification', answer));
    vi.advanceTimersByTime(60_000);
    await flushPromises();
    await wrapper.find('[data-action="resend"]').trigger('click');
    await flushPromises();
    expect(resendRequests(requests)).toHaveLength(1);
    expect(wrapper.find('[data-action="resend"]').text()).toBe(restarted ? 'Send another code in 60s' : 'Send another code');
    const line = wrapper.find('[data-slot="form-error"]');
    if (error === '') expect(line.exists()).toBe(false);
    else expect(line.text()).toBe(error);
  });
});

describe('confirming', () => {
  it('sends the code, refreshes the user, forgets the delivery state and goes on to next', async () => {
    let verified = false;
    const { wrapper, requests, router, auth } = await enter(
      'sent',
      on('POST', '/auth/verify-code', () => {
        verified = true;
        return { status: 204 };
      }),
      on('GET', '/me', () => me(verified)),
    );
    await wrapper.find('[data-field="code"]').setValue('654321');
    await wrapper.find('form').trigger('submit');
    await flushPromises();
    expect(requests.find((r) => r.path === '/auth/verify-code')?.body).toEqual({ code: '654321' });
    expect(auth.user?.emailVerified).toBe(true);
    expect(auth.verificationDelivery).toBeUndefined();
    expect(router.currentRoute.value.fullPath).toBe('/settings/profile');
  });

  it.each([
    ['a wrong code', 'The code is incorrect, expired, or has too many attempts. Check it or request a new one.', { status: 400, body: { error: { code: 'invalid_code', message: 'Bad code' } } }],
    ['an unknown code', "Can't reach the server. Check your connection.", { status: 400, body: { error: { code: 'code_format', message: 'Six digits' } } }],
  ])('%s shows %j and stays', async (_name, text, answer) => {
    const { wrapper, router } = await enter('sent', on('POST', '/auth/verify-code', answer));
    await wrapper.find('[data-field="code"]').setValue('111111');
    await wrapper.find('form').trigger('submit');
    await flushPromises();
    expect(wrapper.find('[data-slot="form-error"]').text()).toBe(text);
    expect(router.currentRoute.value.path).toBe('/confirm-email');
  });

  it('does not send fewer than six digits', async () => {
    const { wrapper, requests } = await enter('sent');
    await wrapper.find('[data-field="code"]').setValue('12345');
    await wrapper.find('form').trigger('submit');
    await flushPromises();
    expect(requests.filter((r) => r.path === '/auth/verify-code')).toHaveLength(0);
  });

  it('signs out and goes to sign-in for another address', async () => {
    const { wrapper, router, auth, requests } = await enter('sent', on('POST', '/auth/logout', { status: 204 }));
    await wrapper.find('[data-action="use-another-email"]').trigger('click');
    await flushPromises();
    expect(requests.some((r) => r.path === '/auth/logout')).toBe(true);
    expect(auth.user).toBeNull();
    expect(router.currentRoute.value.path).toBe('/auth');
  });
});
