import { afterEach, describe, expect, it, vi } from 'vitest';
import type { UserSettings } from '@/api';
import { deferred, fakeService, on, rootIsDark, session, startPage, storedSettings, user } from './harness';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const TOKEN = { 'quorvelle.token': 'held-token' };

function signInAnswer(settings: UserSettings = {}, extra: Record<string, unknown> = {}) {
  return { status: 200, body: { token: 'new-token', user: user({}, settings), session, ...extra } };
}

describe('settings at start', () => {
  it.each([
    ['missing', undefined, {}],
    ['not JSON', '{theme: dark', {}],
    ['JSON but no record', '[1,2]', {}],
    ['JSON null', 'null', {}],
    ['a record with muted senders', '{"theme":"dark","threads":false,"mutedSenders":["x@y.z"]}', { theme: 'dark', threads: false, mutedSenders: [] }],
    ['a language that is not a language', '{"language":5,"theme":"dark"}', { theme: 'dark', mutedSenders: [] }],
    ['an unknown language', '{"language":"xx"}', { mutedSenders: [] }],
    [
      'values of the wrong type',
      '{"theme":1,"notifications":"no","threads":0,"loadRemoteImages":"yes","previewLines":"3","signature":["A."]}',
      { mutedSenders: [] },
    ],
    ['preview lines out of range', '{"previewLines":9,"signature":"A."}', { signature: 'A.', mutedSenders: [] }],
  ])('a stored copy %s gives %o', async (_name, text, expected) => {
    const { auth } = await startPage({ stored: text === undefined ? {} : { 'quorvelle.settings': text } });
    expect(auth.useAuthStore().settings).toEqual(expected);
  });

  it('applies the stored theme and language before anyone signs in', async () => {
    const { auth, i18n } = await startPage({ stored: { 'quorvelle.settings': '{"theme":"dark","language":"ru"}' } });
    auth.useAuthStore();
    expect(rootIsDark()).toBe(true);
    expect(i18n.locale.value).toBe('ru');
    expect(document.documentElement.lang).toBe('ru');
  });

  it('overwrites an unreadable copy at the next change', async () => {
    const { auth } = await startPage({ stored: { 'quorvelle.settings': 'garbage' } });
    const store = auth.useAuthStore();
    store.applySettings({ previewLines: 3 });
    expect(storedSettings()).toEqual({ previewLines: 3 });
  });

  it('keeps working when storage throws on every call', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('storage blocked');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('storage blocked');
    });
    const { auth } = await startPage();
    const store = auth.useAuthStore();
    expect(store.settings).toEqual({});
    store.applySettings({ theme: 'dark' });
    expect(store.settings.theme).toBe('dark');
    expect(rootIsDark()).toBe(true);
  });
});

describe('applySettings', () => {
  it('merges over the current settings and never stores muted senders', async () => {
    const { auth } = await startPage({ stored: { 'quorvelle.settings': '{"theme":"light","signature":"A."}' } });
    const store = auth.useAuthStore();
    store.applySettings({ signature: 'B.', mutedSenders: ['spam@example.com'] });
    expect(store.settings).toEqual({ theme: 'light', signature: 'B.', mutedSenders: ['spam@example.com'] });
    expect(storedSettings()).toEqual({ theme: 'light', signature: 'B.' });
  });

  it.each([
    [{ theme: 'dark', language: 'en' }, true, 'en'],
    [{ theme: 'light', language: 'ru' }, false, 'ru'],
    [{}, false, 'en'],
  ] as const)('%o gives dark %s and language %s', async (settings, dark, language) => {
    vi.stubGlobal('navigator', { language: 'en-GB' });
    const { auth, i18n } = await startPage();
    auth.useAuthStore().applySettings(settings);
    expect(rootIsDark()).toBe(dark);
    expect(i18n.locale.value).toBe(language);
  });
});

describe('bootstrap', () => {
  it('without a token only becomes ready', async () => {
    const { requests } = fakeService();
    const { auth } = await startPage();
    const store = auth.useAuthStore();
    await store.bootstrap();
    expect(store.ready).toBe(true);
    expect(requests).toHaveLength(0);
  });

  it('restores the user, session and settings from the current user', async () => {
    const { requests } = fakeService(
      on('GET', '/me', {
        status: 200,
        body: { user: user({}, { theme: 'dark', mutedSenders: ['a@b.c'] }), session, features: { emailVerification: true } },
      }),
    );
    const { auth } = await startPage({ stored: TOKEN });
    const store = auth.useAuthStore();
    await store.bootstrap();
    expect(requests[0]?.authorization).toBe('Bearer held-token');
    expect(store.user?.id).toBe('u1');
    expect(store.session).toEqual(session);
    expect(store.emailVerificationEnabled).toBe(true);
    expect(store.settings).toMatchObject({ theme: 'dark', mutedSenders: ['a@b.c'] });
    expect(store.isAuthenticated).toBe(true);
    expect(store.ready).toBe(true);
  });

  it('defaults muted senders to empty when the service sends none', async () => {
    fakeService(on('GET', '/me', { status: 200, body: { user: user({}, { theme: 'light' }), session } }));
    const { auth } = await startPage({ stored: TOKEN });
    const store = auth.useAuthStore();
    await store.bootstrap();
    expect(store.settings.mutedSenders).toEqual([]);
    expect(store.emailVerificationEnabled).toBe(false);
  });

  it.each([
    ['a refused token', { status: 401, body: { error: { code: 'unauthorized', message: 'no' } } }, null],
    ['no connection', 'offline', 'held-token'],
    ['a server fault', { status: 502 }, 'held-token'],
  ] as const)('after %s ends ready, signed out, with token %s', async (_name, answer, token) => {
    fakeService(on('GET', '/me', answer));
    const { auth, api } = await startPage({ stored: TOKEN });
    const store = auth.useAuthStore();
    await expect(store.bootstrap()).resolves.toBeUndefined();
    expect(store.ready).toBe(true);
    expect(store.user).toBeNull();
    expect(store.isAuthenticated).toBe(false);
    expect(api.token).toBe(token);
    expect(localStorage.getItem('quorvelle.token')).toBe(token);
  });
});

describe('an answer about who is signed in that is not whole', () => {
  const stored = (id: string) => ({
    ...TOKEN,
    'quorvelle.session': JSON.stringify({ user: user({ id }), session, emailVerification: false }),
  });

  it.each([
    ['200 without the user', { session }],
    ['200 with a user without an id', { user: { ...user(), id: undefined }, session }],
    ['200 with the user as a text', { user: 'alice', session }],
    ['200 with null', null],
  ])('%s changes nothing: neither the user, nor the stored copy, nor the token', async (_name, body) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    fakeService(on('GET', '/me', { status: 200, body }));
    const { auth, api } = await startPage({ stored: stored('u1') });
    const store = auth.useAuthStore();
    await store.bootstrap();
    const before = localStorage.getItem('quorvelle.session');
    // The answer is on its way while the stored copy stands in.
    await vi.waitFor(() => expect(warn).toHaveBeenCalled());
    await Promise.resolve();
    expect(store.user?.id).toBe('u1');
    expect(store.session).toEqual(session);
    expect(localStorage.getItem('quorvelle.session')).toBe(before);
    expect(api.token).toBe('held-token');
  });

  it('refreshMe fails and keeps the user', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    fakeService(on('GET', '/me', { status: 200, body: { session } }));
    const { auth } = await startPage({ stored: stored('u1') });
    const store = auth.useAuthStore();
    await store.bootstrap();
    await expect(store.refreshMe()).rejects.toMatchObject({ code: 'unreadable_answer' });
    expect(store.user?.id).toBe('u1');
  });
});

describe('login and signup', () => {
  it('signs in with the device record and takes over the answer', async () => {
    const { requests } = fakeService(
      on('POST', '/auth/login', signInAnswer({ theme: 'dark', mutedSenders: ['x@y.z'] }, { verificationDelivery: 'sent', features: { emailVerification: true } })),
    );
    const { auth, api } = await startPage();
    const store = auth.useAuthStore();
    await store.login('anna@example.com', 'secret');

    const body = requests[0]?.body as Record<string, unknown>;
    expect(body).toMatchObject({ email: 'anna@example.com', password: 'secret' });
    expect(body.device).toEqual({ name: expect.any(String), platform: expect.any(String) });
    expect(requests[0]?.authorization).toBeNull();
    expect(api.token).toBe('new-token');
    expect(store.user?.email).toBe('anna@example.com');
    expect(store.session).toEqual(session);
    expect(store.verificationDelivery).toBe('sent');
    expect(store.emailVerificationEnabled).toBe(true);
    expect(store.settings.mutedSenders).toEqual(['x@y.z']);
    expect(storedSettings()).toEqual({ theme: 'dark' });
    expect(rootIsDark()).toBe(true);
  });

  it('signs up with the display name', async () => {
    const { requests } = fakeService(on('POST', '/auth/signup', signInAnswer()));
    const { auth } = await startPage();
    const store = auth.useAuthStore();
    await store.signup('anna@example.com', 'secret', 'Anna');
    expect(requests[0]?.body).toMatchObject({ email: 'anna@example.com', password: 'secret', displayName: 'Anna' });
    expect(store.isAuthenticated).toBe(true);
    expect(store.settings.mutedSenders).toEqual([]);
  });

  it('changes nothing when sign-in is refused and hands the error on', async () => {
    fakeService(on('POST', '/auth/login', { status: 401, body: { error: { code: 'invalid_credentials', message: 'Wrong password' } } }));
    const { auth, api, ApiError } = await startPage({ stored: { 'quorvelle.settings': '{"theme":"light"}' } });
    const store = auth.useAuthStore();
    const failure = await store.login('anna@example.com', 'wrong').catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ status: 401, code: 'invalid_credentials' });
    expect(store.user).toBeNull();
    expect(api.token).toBeNull();
    expect(store.settings).toEqual({ theme: 'light', mutedSenders: [] });
  });

  it.each([
    [true, false, true],
    [true, true, false],
    [false, false, false],
  ])('verification on %s with the address verified %s needs verification: %s', async (enabled, verified, needed) => {
    fakeService(
      on('POST', '/auth/login', {
        status: 200,
        body: { token: 't', user: user({ emailVerified: verified }), session, features: { emailVerification: enabled } },
      }),
    );
    const { auth } = await startPage();
    const store = auth.useAuthStore();
    expect(store.needsEmailVerification).toBe(false);
    await store.login('a@b.c', 'p');
    expect(store.needsEmailVerification).toBe(needed);
  });
});

describe('logout and clear', () => {
  it('keeps theme and language, forgets muted senders and the session, even when the request fails', async () => {
    const { requests } = fakeService(
      on('POST', '/auth/login', signInAnswer({ theme: 'dark', language: 'ru', mutedSenders: ['x@y.z'] })),
      on('POST', '/auth/logout', { status: 500 }),
    );
    const { auth, api, i18n } = await startPage();
    const store = auth.useAuthStore();
    await store.login('anna@example.com', 'secret');
    await store.logout();

    expect(requests.at(-1)).toMatchObject({ method: 'POST', path: '/auth/logout', authorization: 'Bearer new-token' });
    expect(store.user).toBeNull();
    expect(store.session).toBeNull();
    expect(api.token).toBeNull();
    expect(store.settings).toMatchObject({ theme: 'dark', language: 'ru', mutedSenders: [] });
    expect(storedSettings()).toEqual({ theme: 'dark', language: 'ru' });
    expect(rootIsDark()).toBe(true);
    expect(i18n.locale.value).toBe('ru');
  });

  it('signs out locally without a connection', async () => {
    fakeService(on('POST', '/auth/login', signInAnswer()), on('POST', '/auth/logout', 'offline'));
    const { auth, api } = await startPage();
    const store = auth.useAuthStore();
    await store.login('anna@example.com', 'secret');
    await expect(store.logout()).resolves.toBeUndefined();
    expect(store.isAuthenticated).toBe(false);
    expect(api.token).toBeNull();
  });

  it('removes the push registration before the sign-out request and survives its failure', async () => {
    const order: string[] = [];
    const { requests } = fakeService(
      on('POST', '/auth/login', signInAnswer()),
      on('POST', '/auth/logout', () => {
        order.push('logout request');
        return { status: 204 };
      }),
    );
    const { auth } = await startPage();
    auth.setDisableMobilePush(async () => {
      order.push('push removed');
      throw new Error('wrapper gone');
    });
    const store = auth.useAuthStore();
    await store.login('anna@example.com', 'secret');
    await store.logout();
    expect(order).toEqual(['push removed', 'logout request']);
    expect(requests.at(-1)?.path).toBe('/auth/logout');
    expect(store.isAuthenticated).toBe(false);
  });

  it('clear forgets the session without a request', async () => {
    const { requests } = fakeService(
      on('POST', '/auth/login', signInAnswer({ mutedSenders: ['x@y.z'] }, { verificationDelivery: 'failed', features: { emailVerification: true } })),
    );
    const { auth, api } = await startPage();
    const store = auth.useAuthStore();
    await store.login('anna@example.com', 'secret');
    store.clear();
    expect(requests).toHaveLength(1);
    expect(api.token).toBeNull();
    expect(store.user).toBeNull();
    expect(store.session).toBeNull();
    expect(store.emailVerificationEnabled).toBe(false);
    expect(store.verificationDelivery).toBeUndefined();
    expect(store.settings.mutedSenders).toEqual([]);
  });
});

describe('two users one after the other in one page', () => {
  const first = { theme: 'dark', language: 'ru', signature: 'Anna', mutedSenders: ['spam@example.com'], threads: false, previewLines: 0 } as const;

  it("starts the next user from the defaults and their own record, keeping only this device's look", async () => {
    const answers = [
      signInAnswer({ ...first, mutedSenders: [...first.mutedSenders] }),
      { status: 200, body: { token: 'bob-token', user: user({ id: 'u2', email: 'bob@example.com' }, { loadRemoteImages: true }), session } },
    ];
    fakeService(on('POST', '/auth/login', () => answers.shift() ?? 'offline'));
    const { auth, i18n } = await startPage();
    const store = auth.useAuthStore();
    await store.login('anna@example.com', 'secret');
    expect(store.settings.signature).toBe('Anna');

    store.clear();
    expect(store.settings).toEqual({ theme: 'dark', language: 'ru', mutedSenders: [] });
    expect(storedSettings()).toEqual({ theme: 'dark', language: 'ru' });
    expect(rootIsDark()).toBe(true);
    expect(i18n.locale.value).toBe('ru');

    await store.login('bob@example.com', 'secret');
    expect(store.settings).toEqual({ loadRemoteImages: true, mutedSenders: [] });
    expect(auth.effectiveSettings(store.settings)).toEqual({ ...auth.SETTING_DEFAULTS, loadRemoteImages: true });
    expect(storedSettings()).toEqual({ loadRemoteImages: true });
  });

  it('drops a settings answer that arrives after sign-out or for the next user', async () => {
    const answer = deferred();
    const answers = [signInAnswer({ signature: 'Anna' }), { status: 200, body: { token: 'bob-token', user: user({ id: 'u2' }), session } }];
    fakeService(on('POST', '/auth/login', () => answers.shift() ?? 'offline'), on('PATCH', '/me/settings', answer.promise));
    const { auth } = await startPage();
    const store = auth.useAuthStore();
    await store.login('anna@example.com', 'secret');
    const pending = store.updateSettings({ previewLines: 3 });
    store.clear();
    await store.login('bob@example.com', 'secret');

    answer.release({ status: 200, body: { signature: 'Anna', previewLines: 3, mutedSenders: ['spam@example.com'] } });
    await pending;
    expect(store.settings).toEqual({ mutedSenders: [] });
    expect(storedSettings()).toEqual({});
  });
});

describe('updateSettings', () => {
  it('applies and stores the change at once, sends only it, then takes the complete copy', async () => {
    const answer = deferred();
    const { requests } = fakeService(on('PATCH', '/me/settings', answer.promise));
    const { auth } = await startPage({ stored: { 'quorvelle.settings': '{"theme":"light","signature":"A."}' } });
    const store = auth.useAuthStore();
    const pending = store.updateSettings({ theme: 'dark' });

    expect(store.settings.theme).toBe('dark');
    expect(storedSettings()).toEqual({ theme: 'dark', signature: 'A.' });
    expect(rootIsDark()).toBe(true);
    await vi.waitFor(() => expect(requests).toHaveLength(1));
    expect(requests[0]?.body).toEqual({ theme: 'dark' });

    answer.release({ status: 200, body: { theme: 'dark', signature: 'From the service', mutedSenders: ['m@x.y'] } });
    await pending;
    expect(store.settings).toEqual({ theme: 'dark', signature: 'From the service', mutedSenders: ['m@x.y'] });
    expect(storedSettings()).toEqual({ theme: 'dark', signature: 'From the service' });
  });

  it('keeps the local change when the service refuses and hands the error on', async () => {
    fakeService(on('PATCH', '/me/settings', { status: 400, body: { error: { code: 'invalid', message: 'Bad value' } } }));
    const { auth, ApiError } = await startPage();
    const store = auth.useAuthStore();
    await expect(store.updateSettings({ previewLines: 3 })).rejects.toBeInstanceOf(ApiError);
    expect(store.settings.previewLines).toBe(3);
    expect(storedSettings()).toEqual({ previewLines: 3 });
  });

  it('applies the complete copies in the order the answers arrive', async () => {
    const first = deferred();
    const second = deferred();
    fakeService(
      on('PATCH', '/me/settings', (request) => ((request.body as UserSettings).threads === false ? first.promise : second.promise)),
    );
    const { auth } = await startPage();
    const store = auth.useAuthStore();
    const a = store.updateSettings({ threads: false });
    const b = store.updateSettings({ previewLines: 1 });
    expect(store.settings).toMatchObject({ threads: false, previewLines: 1 });

    second.release({ status: 200, body: { threads: false, previewLines: 1, signature: 'second' } });
    await b;
    first.release({ status: 200, body: { threads: false, previewLines: 0, signature: 'first' } });
    await a;
    expect(store.settings).toMatchObject({ previewLines: 0, signature: 'first' });
  });
});

describe('profile and current user', () => {
  it('updateProfile replaces the user with the answer', async () => {
    const { requests } = fakeService(
      on('POST', '/auth/login', signInAnswer()),
      on('PATCH', '/me', { status: 200, body: user({ displayName: 'Anna B.' }) }),
    );
    const { auth } = await startPage();
    const store = auth.useAuthStore();
    await store.login('anna@example.com', 'secret');
    await store.updateProfile('Anna B.');
    expect(requests.at(-1)?.body).toEqual({ displayName: 'Anna B.' });
    expect(store.user?.displayName).toBe('Anna B.');
  });

  it('refreshMe replaces user and verification flag but leaves session and settings', async () => {
    fakeService(
      on('POST', '/auth/login', signInAnswer({ theme: 'dark' }, { features: { emailVerification: true } })),
      on('GET', '/me', {
        status: 200,
        body: { user: user({ emailVerified: true }, { theme: 'light' }), session: { ...session, id: 'other' }, features: { emailVerification: false } },
      }),
    );
    const { auth } = await startPage();
    const store = auth.useAuthStore();
    await store.login('anna@example.com', 'secret');
    await store.refreshMe();
    expect(store.user?.settings.theme).toBe('light');
    expect(store.emailVerificationEnabled).toBe(false);
    expect(store.session?.id).toBe('s1');
    expect(store.settings.theme).toBe('dark');
  });

  it('refreshMe hands a failure on and keeps the user', async () => {
    fakeService(on('POST', '/auth/login', signInAnswer()), on('GET', '/me', 'offline'));
    const { auth, ApiError } = await startPage();
    const store = auth.useAuthStore();
    await store.login('anna@example.com', 'secret');
    await expect(store.refreshMe()).rejects.toBeInstanceOf(ApiError);
    expect(store.user?.id).toBe('u1');
  });
});

describe('setSenderMuted', () => {
  async function signedIn(answer: Parameters<typeof on>[2]) {
    const service = fakeService(on('POST', '/auth/login', signInAnswer()), on('PUT', '/me/muted-senders', answer));
    const page = await startPage();
    const store = page.auth.useAuthStore();
    await store.login('anna@example.com', 'secret');
    return { ...service, ...page, store };
  }

  it('sends the address trimmed and lower-cased and applies the answer without storing it', async () => {
    const { store, requests } = await signedIn({ status: 200, body: { mutedSenders: ['news@shop.example'] } });
    await store.setSenderMuted('  News@Shop.Example ', true);
    expect(requests.at(-1)?.body).toEqual({ email: 'news@shop.example', muted: true });
    expect(store.settings.mutedSenders).toEqual(['news@shop.example']);
    expect(store.mutingSender).toBe(false);
    expect(storedSettings()).not.toHaveProperty('mutedSenders');
  });

  it('treats a missing list in the answer as empty', async () => {
    const { store } = await signedIn({ status: 200, body: {} });
    store.applySettings({ mutedSenders: ['old@x.y'] });
    await store.setSenderMuted('old@x.y', false);
    expect(store.settings.mutedSenders).toEqual([]);
  });

  it('drops a second request while the first runs, without an error', async () => {
    const answer = deferred();
    const { store, requests } = await signedIn(answer.promise);
    const first = store.setSenderMuted('a@x.y', true);
    expect(store.mutingSender).toBe(true);
    await expect(store.setSenderMuted('b@x.y', true)).resolves.toBeUndefined();
    answer.release({ status: 200, body: { mutedSenders: ['a@x.y'] } });
    await first;
    expect(requests.filter((request) => request.path === '/me/muted-senders')).toHaveLength(1);
    expect(store.settings.mutedSenders).toEqual(['a@x.y']);
  });

  it('ignores an answer that arrives after the user signed out', async () => {
    const answer = deferred();
    const { store } = await signedIn(answer.promise);
    const pending = store.setSenderMuted('a@x.y', true);
    store.clear();
    answer.release({ status: 200, body: { mutedSenders: ['a@x.y'] } });
    await pending;
    expect(store.settings.mutedSenders).toEqual([]);
    expect(store.mutingSender).toBe(false);
  });

  it('clears the running mark and hands the failure on', async () => {
    const { store, ApiError } = await signedIn({ status: 500 });
    await expect(store.setSenderMuted('a@x.y', true)).rejects.toBeInstanceOf(ApiError);
    expect(store.mutingSender).toBe(false);
  });

  it('does nothing while nobody is signed in', async () => {
    const { requests } = fakeService();
    const { auth } = await startPage();
    await auth.useAuthStore().setSenderMuted('a@x.y', true);
    expect(requests).toHaveLength(0);
  });
});

describe('a start with a stored copy of the user', () => {
  const STORED = {
    ...TOKEN,
    'quorvelle.session': JSON.stringify({ user: user({ displayName: 'Anna (stored)' }), session, emailVerification: false }),
  };

  it('is ready with the stored user before the service answers, and takes the answer when it comes', async () => {
    const me = deferred();
    fakeService(on('GET', '/me', () => me.promise));
    const { auth } = await startPage({ stored: STORED });
    const store = auth.useAuthStore();
    await store.bootstrap();
    expect(store.ready).toBe(true);
    expect(store.user?.displayName).toBe('Anna (stored)');
    me.release({ status: 200, body: { user: user({ displayName: 'Anna' }, { theme: 'dark' }), session } });
    await vi.waitFor(() => expect(store.user?.displayName).toBe('Anna'));
    expect(store.settings.theme).toBe('dark');
    expect(JSON.parse(localStorage.getItem('quorvelle.session') ?? 'null').user.displayName).toBe('Anna');
  });

  it.each([
    ['a refused token', { status: 401, body: { error: { code: 'unauthorized', message: 'no' } } }, null, null],
    ['no connection', 'offline', 'held-token', 'u1'],
    ['a server fault', { status: 502 }, 'held-token', 'u1'],
  ] as const)('after %s (%o) the token is %s and the user %s', async (_name, answer, token, userId) => {
    fakeService(on('GET', '/me', answer));
    const { auth, api } = await startPage({ stored: STORED });
    const store = auth.useAuthStore();
    await store.bootstrap();
    await vi.waitFor(() => expect(api.token).toBe(token));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(store.user?.id ?? null).toBe(userId);
    expect(localStorage.getItem('quorvelle.session') === null).toBe(userId === null);
  });

  it('is written at sign-in without muted senders and removed at sign-out', async () => {
    fakeService(
      on('POST', '/auth/login', signInAnswer({ mutedSenders: ['a@b.c'], theme: 'light' })),
      on('POST', '/auth/logout', { status: 204 }),
    );
    const { auth } = await startPage();
    const store = auth.useAuthStore();
    await store.login('anna@example.com', 'secret');
    const stored = JSON.parse(localStorage.getItem('quorvelle.session') ?? 'null');
    expect(stored.user.id).toBe('u1');
    expect(stored.user.settings).toEqual({ theme: 'light' });
    await store.logout();
    expect(localStorage.getItem('quorvelle.session')).toBeNull();
  });

  it.each([
    ['not JSON', '{user'],
    ['a user without an id', JSON.stringify({ user: { email: 'a@b.c' } })],
  ])('a copy that is %s is not used: the start waits for the service', async (_name, text) => {
    const me = deferred();
    fakeService(on('GET', '/me', () => me.promise));
    const { auth } = await startPage({ stored: { ...TOKEN, 'quorvelle.session': text } });
    const store = auth.useAuthStore();
    let done = false;
    void store.bootstrap().then(() => (done = true));
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(done).toBe(false);
    expect(store.user).toBeNull();
    me.release({ status: 200, body: { user: user(), session } });
    await vi.waitFor(() => expect(done).toBe(true));
    expect(store.user?.id).toBe('u1');
  });

  it('an answer for a token signed out meanwhile changes nothing', async () => {
    const me = deferred();
    fakeService(on('GET', '/me', () => me.promise), on('POST', '/auth/logout', { status: 204 }));
    const { auth } = await startPage({ stored: STORED });
    const store = auth.useAuthStore();
    await store.bootstrap();
    await store.logout();
    me.release({ status: 200, body: { user: user(), session } });
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(store.user).toBeNull();
    expect(localStorage.getItem('quorvelle.session')).toBeNull();
  });
});
