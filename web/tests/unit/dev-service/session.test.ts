// @vitest-environment node
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { api, ApiError, authApi, mailApi } from '@/api';
import type { DevService } from '../../../dev-service/server';
import { control, DEMO, device, signIn, startService } from './harness';

let service: DevService;

beforeAll(async () => {
  service = await startService();
});

afterAll(async () => {
  await service.close();
});

beforeEach(() => api.setToken(null));

interface Mail {
  to: string;
  kind: string;
  code?: string;
  token?: string;
}

async function lastMail(to: string, kind: string): Promise<Mail> {
  const { items } = (await control(service, `outbox?to=${encodeURIComponent(to)}`)) as { items: Mail[] };
  const mail = items.filter((m) => m.kind === kind).at(-1);
  if (!mail) throw new Error(`no ${kind} mail for ${to}`);
  return mail;
}

function failure(promise: Promise<unknown>): Promise<ApiError> {
  return promise.then(
    () => {
      throw new Error('the call succeeded');
    },
    (error: unknown) => {
      expect(error).toBeInstanceOf(ApiError);
      return error as ApiError;
    },
  );
}

describe('sign-up, sign-in and the current user', () => {
  it('signs up, signs in again and reads /me with the new token', async () => {
    const email = 'dana@quorvelle.test';
    const signup = await authApi.signup(` ${email.toUpperCase()} `, 'correct horse', ' Dana ', device);
    expect(signup.user).toMatchObject({ email, displayName: 'Dana', emailVerified: false, isAdmin: false });
    expect(signup.user.settings).toMatchObject({ theme: 'system', threads: true, previewLines: 2, mutedSenders: [] });
    expect(signup).toMatchObject({ features: { emailVerification: true }, verificationDelivery: 'sent' });
    expect(signup.token).toMatch(/^[A-Za-z0-9_-]{20,}$/);

    const login = await authApi.login(email, 'correct horse', { name: 'Second device', platform: 'web' });
    expect(login.token).not.toBe(signup.token);
    api.setToken(login.token);
    const me = await authApi.me();
    expect(me.user.id).toBe(signup.user.id);
    expect(me.session).toMatchObject({ id: login.session.id, deviceName: 'Second device', platform: 'web' });

    const sessions = await authApi.sessions();
    expect(sessions.map((s) => [s.id, s.current])).toEqual(
      expect.arrayContaining([
        [login.session.id, true],
        [signup.session.id, false],
      ]),
    );
  });

  it.each([
    ['a malformed address', 'not-an-address', 'long enough', 400, 'invalid_email'],
    ['a seven-character password', 'erin@quorvelle.test', 'short-7', 400, 'weak_password'],
    ['an address in use', DEMO.alice.email, 'long enough', 409, 'email_taken'],
  ])('refuses a sign-up with %s', async (_, email, password, status, code) => {
    const error = await failure(authApi.signup(email, password, '', device));
    expect(error).toMatchObject({ status, code });
    expect(error.message).not.toBe('');
  });

  it('refuses a wrong password with invalid_credentials', async () => {
    const error = await failure(authApi.login(DEMO.alice.email, 'not-the-password', device));
    expect(error).toMatchObject({ status: 401, code: 'invalid_credentials' });
  });

  it('ends the session at sign-out: the next request is refused and the client drops its token', async () => {
    await signIn(DEMO.carol);
    await authApi.logout();
    const error = await failure(authApi.me());
    expect(error).toMatchObject({ status: 401 });
    expect(api.token).toBeNull();
  });

  it('keeps the session when account deletion is refused for a wrong password', async () => {
    await signIn(DEMO.carol);
    const error = await failure(authApi.deleteAccount('wrong password'));
    expect(error).toMatchObject({ status: 403, code: 'invalid_credentials' });
    await expect(authApi.me()).resolves.toMatchObject({ user: { email: DEMO.carol.email } });
  });
});

describe('e-mail confirmation', () => {
  it('keeps mail away from an unconfirmed user until the code from the e-mail is entered', async () => {
    const answer = await authApi.login(DEMO.bob.email, DEMO.bob.password, device);
    api.setToken(answer.token);
    expect(answer).toMatchObject({ user: { emailVerified: false }, verificationDelivery: 'sent' });
    expect(await failure(mailApi.folders())).toMatchObject({ status: 403, code: 'email_not_verified' });

    const mail = await lastMail(DEMO.bob.email, 'verification');
    const wrong = mail.code === '000000' ? '111111' : '000000';
    expect(await failure(authApi.verifyCode(wrong))).toMatchObject({ code: 'invalid_code' });
    expect(await failure(authApi.resendVerification())).toMatchObject({ status: 429, code: 'verification_cooldown' });

    await authApi.verifyCode(mail.code!);
    expect((await authApi.me()).user.emailVerified).toBe(true);
    await expect(mailApi.folders()).resolves.toEqual(expect.arrayContaining([expect.objectContaining({ role: 'inbox' })]));
  });

  it('confirms by the link token once, signed out', async () => {
    const signup = await authApi.signup('frank@quorvelle.test', 'long enough', 'Frank', device);
    const mail = await lastMail('frank@quorvelle.test', 'verification');
    expect(mail.token).toMatch(/^[a-zA-Z0-9_-]{20,512}$/);
    await authApi.verifyEmail(mail.token!);
    expect(await failure(authApi.verifyEmail(mail.token!))).toMatchObject({ code: 'invalid_token' });
    api.setToken(signup.token);
    expect((await authApi.me()).user.emailVerified).toBe(true);
  });

  it('answers without verificationDelivery once the service stops requiring confirmation', async () => {
    await control(service, 'features', { emailVerification: false });
    try {
      const answer = await authApi.signup('gina@quorvelle.test', 'long enough', '', device);
      expect(answer.features).toEqual({ emailVerification: false });
      expect(answer).not.toHaveProperty('verificationDelivery');
    } finally {
      await control(service, 'features', { emailVerification: true });
    }
  });
});

describe('password reset', () => {
  it('sets a new password by the mailed token and signs every device out', async () => {
    const old = await signIn(DEMO.admin);
    await authApi.forgotPassword(DEMO.admin.email);
    const mail = await lastMail(DEMO.admin.email, 'reset');
    expect(await failure(authApi.resetPassword(mail.token!, 'short'))).toMatchObject({ code: 'weak_password' });
    await authApi.resetPassword(mail.token!, 'brand new password');

    api.setToken(old);
    expect(await failure(authApi.me())).toMatchObject({ status: 401 });
    expect(await failure(authApi.login(DEMO.admin.email, DEMO.admin.password, device))).toMatchObject({
      code: 'invalid_credentials',
    });
    await expect(authApi.login(DEMO.admin.email, 'brand new password', device)).resolves.toHaveProperty('token');
    expect(await failure(authApi.resetPassword(mail.token!, 'another password'))).toMatchObject({ code: 'invalid_token' });
    await service.reset();
  });

  it('answers the same for an unknown address and mails nothing', async () => {
    await authApi.forgotPassword('nobody@quorvelle.test');
    const { items } = (await control(service, 'outbox?to=nobody%40quorvelle.test')) as { items: Mail[] };
    expect(items).toEqual([]);
  });
});

describe('settings and profile', () => {
  it('answers a partial change with the complete record and validates values', async () => {
    await signIn(DEMO.alice);
    const settings = await authApi.updateSettings({ theme: 'dark', previewLines: 0 });
    expect(settings).toEqual({
      theme: 'dark',
      language: 'auto',
      notifications: true,
      mutedSenders: [],
      threads: true,
      loadRemoteImages: false,
      previewLines: 0,
      signature: '',
    });
    expect(await failure(authApi.updateSettings({ previewLines: 7 }))).toMatchObject({ status: 400 });
    await expect(authApi.setSenderMuted(' News@VueWeekly.example ', true)).resolves.toEqual({
      mutedSenders: ['news@vueweekly.example'],
    });
    await expect(authApi.setSenderMuted('news@vueweekly.example', false)).resolves.toEqual({ mutedSenders: [] });
    await expect(authApi.updateProfile(' Alice M. ')).resolves.toMatchObject({ displayName: 'Alice M.' });
  });
});

describe('origins and hosts', () => {
  it.each([
    ['app://localhost', true],
    ['http://127.0.0.1:5173', true],
    ['http://localhost:4173', true],
    ['https://evil.example', false],
    ['http://127.0.0.1.evil.example', false],
  ])('a preflight from %s is answered for it: %s', async (origin, allowed) => {
    const response = await fetch(`${service.url}/api/v1/me`, {
      method: 'OPTIONS',
      headers: { Origin: origin, 'Access-Control-Request-Method': 'GET', 'Access-Control-Request-Headers': 'authorization' },
    });
    expect(response.headers.get('access-control-allow-origin')).toBe(allowed ? origin : null);
    expect(response.status).toBe(allowed ? 204 : 403);
  });

  it('refuses the control interface to pages and requests for other host names', async () => {
    const fromPage = await fetch(`${service.url}/__control/outbox`, { headers: { Origin: 'http://localhost:5173' } });
    expect(fromPage.status).toBe(403);
    const { request } = await import('node:http');
    const status = await new Promise<number>((resolve, reject) => {
      const req = request(`${service.url}/api/v1/updates/windows/x86_64/1.0.0`, { headers: { Host: 'rebound.example' } }, (res) =>
        resolve(res.statusCode ?? 0),
      );
      req.on('error', reject);
      req.end();
    });
    expect(status).toBe(421);
  });

  it('answers the update feed with 204 without a token', async () => {
    const response = await fetch(`${service.url}/api/v1/updates/windows/x86_64/1.0.0`);
    expect(response.status).toBe(204);
  });
});
