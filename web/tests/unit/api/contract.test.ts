import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { accountsApi, adminApi, api, authApi, mailApi, oauthApi, pushApi } from '@/api';
import type { DraftSaveBody, SendPayload } from '@/api';
import { wireAccount, wireFolder, wireRow, wireUser } from './wire';

const BASE = 'https://mail.example.test/api/v1';
const device = { name: 'Firefox on Linux', platform: 'linux' } as const;
const letter = {
  accountId: 'a1',
  to: [{ name: 'Ann', email: 'ann@example.test' }],
  cc: [],
  bcc: [{ name: '', email: 'boss@example.test' }],
  subject: 'Hi',
  text: 'Hello',
  html: '<p>Hello</p>',
};
const draft: DraftSaveBody = { ...letter, replyTo: 'm3', mode: 'reply' };
const payload: SendPayload = { ...letter, draftId: 'd7' };

// Whole records of the kinds the page reads, so that the answers of these calls read.
const user = wireUser;
const session = { id: 's1', deviceName: 'Firefox on Linux', platform: 'linux', lastSeenAt: '2026-01-02T03:04:05.000Z' };
const account = wireAccount;
const folder = { ...wireFolder, unreadCount: 2 };
const message = {
  ...wireRow,
  threadId: 't9',
  snippet: 'Hello',
  to: [],
  cc: [],
  replyTo: [],
  body: { html: '', text: 'Hello' },
  attachments: [],
};
const ANSWERS: [RegExp, unknown][] = [
  [/^\/me$/, { user, session }],
  [/^\/auth\/(login|signup)$/, { token: 'tok-2', user, session }],
  [/^\/mail\/accounts(\/a1)?$/, null],
  [/^\/mail\/folders$/, [folder]],
  [/^\/mail\/threads\//, { items: [message] }],
  [/^\/mail\/messages\/m/, message],
  [/^\/mail\/messages\?/, { items: [message] }],
];

function answerFor(url: string, method: string | undefined): string {
  const path = url.slice(BASE.length);
  if (method === 'PATCH' && path === '/me') return JSON.stringify(user);
  if (path === '/mail/accounts' && method === 'GET') return JSON.stringify([account]);
  if (path === '/mail/accounts/a1' && method === 'PATCH') return JSON.stringify(account);
  const found = ANSWERS.find(([pattern, answer]) => answer !== null && pattern.test(path));
  return JSON.stringify(found === undefined ? { ok: 1 } : found[1]);
}

const fetchMock = vi.fn<(url: string, init: RequestInit) => Promise<Response>>();

function sent() {
  const call = fetchMock.mock.calls.at(-1);
  if (!call) throw new Error('fetch was not called');
  const [url, init] = call;
  const headers = new Headers(init.headers);
  return {
    method: init.method,
    path: url.slice(BASE.length),
    body: typeof init.body === 'string' ? (JSON.parse(init.body) as unknown) : init.body,
    bearer: headers.get('authorization'),
    contentType: headers.get('content-type'),
  };
}

beforeEach(() => {
  fetchMock.mockReset();
  fetchMock.mockImplementation(async (url, init) => new Response(answerFor(url, init.method), { status: 200 }));
  vi.stubGlobal('fetch', fetchMock);
  api.setServer('https://mail.example.test');
  api.setToken('tok-1');
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  api.setToken(null);
});

type Row = [string, () => Promise<unknown>, string, string, unknown];

describe('each contract function issues its one request', () => {
  const rows: Row[] = [
    ['authApi.logout', () => authApi.logout(), 'POST', '/auth/logout', undefined],
    ['authApi.me', () => authApi.me(), 'GET', '/me', undefined],
    ['authApi.verifyEmail', () => authApi.verifyEmail('tkn'), 'POST', '/auth/verify', { token: 'tkn' }],
    ['authApi.verifyCode', () => authApi.verifyCode('123456'), 'POST', '/auth/verify-code', { code: '123456' }],
    ['authApi.resendVerification', () => authApi.resendVerification(), 'POST', '/auth/resend-verification', undefined],
    ['authApi.forgotPassword', () => authApi.forgotPassword('a@b.test'), 'POST', '/auth/forgot', { email: 'a@b.test' }],
    [
      'authApi.resetPassword',
      () => authApi.resetPassword('tkn', 'new-pass-1'),
      'POST',
      '/auth/reset',
      { token: 'tkn', password: 'new-pass-1' },
    ],
    ['authApi.deleteAccount', () => authApi.deleteAccount('pw'), 'DELETE', '/me', { password: 'pw' }],
    ['authApi.updateProfile', () => authApi.updateProfile('Ann'), 'PATCH', '/me', { displayName: 'Ann' }],
    [
      'authApi.updateSettings',
      () => authApi.updateSettings({ theme: 'dark' }),
      'PATCH',
      '/me/settings',
      { theme: 'dark' },
    ],
    [
      'authApi.setSenderMuted',
      () => authApi.setSenderMuted('x@y.test', true),
      'PUT',
      '/me/muted-senders',
      { email: 'x@y.test', muted: true },
    ],
    [
      'authApi.changePassword',
      () => authApi.changePassword('old-pass', 'new-pass'),
      'POST',
      '/me/password',
      { currentPassword: 'old-pass', newPassword: 'new-pass' },
    ],
    ['authApi.sessions', () => authApi.sessions(), 'GET', '/me/sessions', undefined],
    ['authApi.revokeSession', () => authApi.revokeSession('s 1'), 'DELETE', '/me/sessions/s 1', undefined],
    ['oauthApi.providers', () => oauthApi.providers(), 'GET', '/oauth/providers', undefined],
    ['oauthApi.start', () => oauthApi.start('google', ''), 'POST', '/oauth/google/start', { email: '' }],
    ['pushApi.vapid', () => pushApi.vapid(), 'GET', '/push/vapid', undefined],
    [
      'pushApi.subscribe',
      () => pushApi.subscribe({ endpoint: 'https://push.test/1', keys: { p256dh: 'k', auth: 'a' } }),
      'POST',
      '/push/subscribe',
      { kind: 'webpush', subscription: { endpoint: 'https://push.test/1', keys: { p256dh: 'k', auth: 'a' } } },
    ],
    [
      'pushApi.unsubscribe',
      () => pushApi.unsubscribe('https://push.test/1'),
      'DELETE',
      '/push/subscribe',
      { endpoint: 'https://push.test/1' },
    ],
    [
      'pushApi.registerDevice',
      () => pushApi.registerDevice('fcm', 'dev-tok'),
      'POST',
      '/push/subscribe',
      { kind: 'fcm', token: 'dev-tok' },
    ],
    [
      'pushApi.unregisterDevice',
      () => pushApi.unregisterDevice('apns', 'dev-tok'),
      'DELETE',
      '/push/subscribe',
      { kind: 'apns', token: 'dev-tok' },
    ],
    ['accountsApi.autoconfig', () => accountsApi.autoconfig('a@b.test'), 'POST', '/mail/autoconfig', { email: 'a@b.test' }],
    ['accountsApi.list', () => accountsApi.list(), 'GET', '/mail/accounts', undefined],
    [
      'accountsApi.create',
      () => accountsApi.create({ email: 'a@b.test', password: ' pw ' }),
      'POST',
      '/mail/accounts',
      { email: 'a@b.test', password: ' pw ' },
    ],
    ['accountsApi.update', () => accountsApi.update('a1', { color: '#f00' }), 'PATCH', '/mail/accounts/a1', { color: '#f00' }],
    [
      'accountsApi.updatePassword',
      () => accountsApi.updatePassword('a1', 'pw'),
      'PUT',
      '/mail/accounts/a1/credentials',
      { password: 'pw' },
    ],
    ['accountsApi.remove', () => accountsApi.remove('a1'), 'DELETE', '/mail/accounts/a1', undefined],
    ['accountsApi.sync', () => accountsApi.sync('a1'), 'POST', '/mail/accounts/a1/sync', undefined],
    ['mailApi.folders', () => mailApi.folders(), 'GET', '/mail/folders', undefined],
    [
      'mailApi.createFolder without a parent',
      () => mailApi.createFolder('a1', 'Work'),
      'POST',
      '/mail/folders',
      { accountId: 'a1', name: 'Work' },
    ],
    [
      'mailApi.createFolder with a parent',
      () => mailApi.createFolder('a1', 'Q3', 'f2'),
      'POST',
      '/mail/folders',
      { accountId: 'a1', name: 'Q3', parentId: 'f2' },
    ],
    ['mailApi.renameFolder', () => mailApi.renameFolder('f2', 'Jobs'), 'PATCH', '/mail/folders/f2', { name: 'Jobs' }],
    ['mailApi.deleteFolder', () => mailApi.deleteFolder('f2'), 'DELETE', '/mail/folders/f2', undefined],
    ['mailApi.thread', () => mailApi.thread('t9'), 'GET', '/mail/threads/t9', undefined],
    ['mailApi.thread in Trash', () => mailApi.thread('t9', true), 'GET', '/mail/threads/t9?includeTrash=1', undefined],
    ['mailApi.message', () => mailApi.message('m<1>'), 'GET', '/mail/messages/m<1>', undefined],
    [
      'mailApi.act',
      () => mailApi.act(['m1', 'm2'], 'archive'),
      'POST',
      '/mail/messages/actions',
      { ids: ['m1', 'm2'], action: 'archive' },
    ],
    [
      'mailApi.act move',
      () => mailApi.act(['m1'], 'move', 'f3'),
      'POST',
      '/mail/messages/actions',
      { ids: ['m1'], action: 'move', folderId: 'f3' },
    ],
    [
      'mailApi.readAll of a folder',
      () => mailApi.readAll({ folderId: 'f3' }),
      'POST',
      '/mail/messages/read-all',
      { folderId: 'f3' },
    ],
    [
      'mailApi.readAll of all inboxes',
      () => mailApi.readAll({ role: 'inbox' }),
      'POST',
      '/mail/messages/read-all',
      { role: 'inbox' },
    ],
    ['mailApi.createDraft', () => mailApi.createDraft(draft), 'POST', '/mail/drafts', draft],
    ['mailApi.updateDraft', () => mailApi.updateDraft('d7', draft), 'PUT', '/mail/drafts/d7', draft],
    ['mailApi.draftByMessage', () => mailApi.draftByMessage('m4'), 'GET', '/mail/drafts/by-message/m4', undefined],
    ['mailApi.deleteDraft', () => mailApi.deleteDraft('d7'), 'DELETE', '/mail/drafts/d7', undefined],
    ['mailApi.contacts', () => mailApi.contacts('ann lee'), 'GET', '/mail/contacts?q=ann%20lee&limit=8', undefined],
    ['mailApi.contacts with a limit', () => mailApi.contacts('a&b', 3), 'GET', '/mail/contacts?q=a%26b&limit=3', undefined],
    ['mailApi.send without files', () => mailApi.send(payload), 'POST', '/mail/send', payload],
    ['adminApi.overview', () => adminApi.overview(), 'GET', '/admin/overview', undefined],
    ['adminApi.users empty search', () => adminApi.users(''), 'GET', '/admin/users?q=&limit=50', undefined],
    [
      'adminApi.users next page',
      () => adminApi.users('ann lee', '2026-01-02T03:04:05.000Z'),
      'GET',
      '/admin/users?q=ann+lee&limit=50&before=2026-01-02T03%3A04%3A05.000Z',
      undefined,
    ],
    ['adminApi.user', () => adminApi.user('u1'), 'GET', '/admin/users/u1', undefined],
    ['adminApi.pauseAccount', () => adminApi.pauseAccount('a1'), 'POST', '/admin/accounts/a1/pause', undefined],
    ['adminApi.resumeAccount', () => adminApi.resumeAccount('a1'), 'POST', '/admin/accounts/a1/resume', undefined],
    ['adminApi.user with path characters', () => adminApi.user('u/1?x#y'), 'GET', '/admin/users/u%2F1%3Fx%23y', undefined],
    [
      'adminApi.pauseAccount with path characters',
      () => adminApi.pauseAccount('../a 1'),
      'POST',
      '/admin/accounts/..%2Fa%201/pause',
      undefined,
    ],
    ['adminApi.events default', () => adminApi.events(), 'GET', '/admin/events?limit=100', undefined],
    [
      'adminApi.events filtered',
      () => adminApi.events({ limit: 20, before: 'e9', user: 'u1', type: 'user.signup' }),
      'GET',
      '/admin/events?type=user.signup&user=u1&before=e9&limit=20',
      undefined,
    ],
    ['adminApi.syncErrors', () => adminApi.syncErrors(), 'GET', '/admin/sync/errors', undefined],
  ];

  it.each(rows)('%s', async (_, call, method, path, body) => {
    await call();
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const request = sent();
    expect(request).toMatchObject({ method, path, bearer: 'Bearer tok-1' });
    expect(request.body).toEqual(body);
    expect(request.contentType).toBe(body === undefined ? null : 'application/json');
  });

  it('returns a whole answer as it was sent', async () => {
    await expect(mailApi.folders()).resolves.toEqual([folder]);
    await expect(authApi.me()).resolves.toEqual({ user, session });
    await expect(mailApi.message('m1')).resolves.toEqual(message);
  });

  it.each([
    ['the folder list', () => mailApi.folders()],
    ['who is signed in', () => authApi.me()],
    ['a message', () => mailApi.message('m1')],
    ['the mailboxes', () => accountsApi.list()],
    ['a page of the list', () => mailApi.messages({})],
  ])('fails as an unreadable answer, not a record, when %s is not what it must be', async (_, call) => {
    fetchMock.mockImplementation(async () => new Response('{"ok":1}', { status: 200 }));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await expect(call()).rejects.toMatchObject({ name: 'UnreadableAnswer', status: 502, code: 'unreadable_answer' });
    expect(warn).toHaveBeenCalledTimes(1);
    warn.mockRestore();
  });
});

describe('sign-in and sign-up', () => {
  it.each([
    [
      'login',
      () => authApi.login('a@b.test', 'pw', device),
      '/auth/login',
      { email: 'a@b.test', password: 'pw', device },
    ],
    [
      'signup',
      () => authApi.signup('a@b.test', 'pw', 'Ann', device),
      '/auth/signup',
      { email: 'a@b.test', password: 'pw', displayName: 'Ann', device },
    ],
  ])('%s never carries the bearer header', async (_, call, path, body) => {
    await call();
    expect(sent()).toMatchObject({ method: 'POST', path, body, bearer: null, contentType: 'application/json' });
  });
});

describe('time-outs', () => {
  const hanging = () => new Promise<Response>(() => undefined);

  it.each([
    ['signup', () => authApi.signup('a@b.test', 'pw', '', device), 40_000],
    ['login', () => authApi.login('a@b.test', 'pw', device), 20_000],
    ['me', () => authApi.me(), 20_000],
    ['verifyEmail', () => authApi.verifyEmail('t'), 20_000],
    ['verifyCode', () => authApi.verifyCode('000000'), 20_000],
    ['resendVerification', () => authApi.resendVerification(), 40_000],
    ['forgotPassword', () => authApi.forgotPassword('a@b.test'), 40_000],
    ['resetPassword', () => authApi.resetPassword('t', 'p'), 20_000],
  ])('%s gives up after %i ms', async (_, call, ms) => {
    vi.useFakeTimers();
    fetchMock.mockImplementation(hanging);
    let settled: unknown;
    const outcome = call().catch((e: unknown) => (settled = e));
    await vi.advanceTimersByTimeAsync(ms - 1);
    expect(settled).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toMatchObject({ code: 'timeout', status: 0 });
  });

  it.each([
    ['logout', () => authApi.logout()],
    ['sessions', () => authApi.sessions()],
    ['messages', () => mailApi.messages({})],
    ['autoconfig', () => accountsApi.autoconfig('a@b.test')],
  ])('%s waits as long as it takes', async (_, call) => {
    vi.useFakeTimers();
    fetchMock.mockImplementation(hanging);
    let settled = false;
    void call().catch(() => undefined).finally(() => (settled = true));
    await vi.advanceTimersByTimeAsync(600_000);
    expect(settled).toBe(false);
    expect(fetchMock.mock.calls[0]?.[1].signal ?? undefined).toBeUndefined();
  });
});

describe('message-list query', () => {
  it.each([
    [{}, ''],
    [{ role: 'inbox', limit: 50, threads: true } as const, 'role=inbox&limit=50&threads=1'],
    [{ unread: false, flagged: false, threads: false, older: false, deep: false, limit: 50 }, 'limit=50'],
    [
      // Given out of order on purpose: the service's order wins.
      { threads: true, deep: true, older: true, limit: 50, cursor: 'c/2', q: 'big deal', flagged: true, unread: true, folder: 'f1' },
      'folder=f1&unread=1&flagged=1&q=big+deal&cursor=c%2F2&limit=50&older=1&deep=1&threads=1',
    ],
    [{ folder: 'f1', q: '', cursor: '' }, 'folder=f1'],
  ])('%o asks for /mail/messages?%s', async (query, expected) => {
    await mailApi.messages(query);
    expect(sent().path).toBe(`/mail/messages?${expected}`);
  });
});

describe('send with files', () => {
  it('posts a form: the payload as JSON text, then one "files" field per file in order', async () => {
    const files = [new File(['%PDF'], 'report.pdf'), new File(['png'], 'photo one.png')];
    await mailApi.send(payload, files);
    const { body, contentType, method, path } = sent();
    expect({ method, path, contentType }).toEqual({ method: 'POST', path: '/mail/send', contentType: null });
    expect(body).toBeInstanceOf(FormData);
    const form = body as FormData;
    expect([...form.keys()]).toEqual(['message', 'files', 'files']);
    expect(JSON.parse(form.get('message') as string)).toEqual(payload);
    expect(form.getAll('files').map((file) => (file as File).name)).toEqual(['report.pdf', 'photo one.png']);
  });

  it('sends JSON when the file list is empty', async () => {
    await mailApi.send(payload, []);
    expect(sent().contentType).toBe('application/json');
  });
});

describe('downloads of parts', () => {
  it('go through the download with the ids as they are', async () => {
    fetchMock.mockImplementation(async () => new Response('bytes', { status: 200 }));
    const blob = await mailApi.part('m1', '1.2');
    expect(await blob.text()).toBe('bytes');
    expect(sent()).toMatchObject({ method: 'GET', path: '/mail/messages/m1/parts/1.2', bearer: 'Bearer tok-1' });
  });
});
