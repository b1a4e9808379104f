// @vitest-environment node
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { accountsApi, adminApi, mailApi, oauthApi } from '@/api';
import type { Account } from '@/api';
import { callControl } from '../../../dev-service/control';
import type { DevService } from '../../../dev-service/server';
import { DEMO, signIn, startService } from './harness';

let service: DevService;

beforeAll(async () => {
  service = await startService();
});

afterAll(async () => {
  await service.close();
});

beforeEach(async () => {
  await service.reset();
});

async function until<T>(read: () => Promise<T>, done: (value: T) => boolean, timeoutMs = 4000): Promise<T> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (done(value)) return value;
    if (Date.now() > end) throw new Error(`condition not reached; last value ${JSON.stringify(value)}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const mailbox = (email: string) => async () => (await accountsApi.list()).find((a) => a.email === email);

describe('detection', () => {
  it.each([
    ['someone@gmail.com', { provider: 'gmail', imap: { host: 'imap.gmail.com', port: 993, security: 'tls', username: 'someone@gmail.com' } }],
    ['me@yandex.ru', { provider: 'yandex', smtp: { host: 'smtp.yandex.ru', port: 465, security: 'tls' } }],
    ['me@office.example', { provider: 'custom', imap: { host: 'imap.office.example' }, notes: [] }],
    ['me@tuta.com', { notes: ['unsupported_provider'] }],
  ])('finds settings for %s', async (email, expected) => {
    await signIn(DEMO.carol);
    await expect(accountsApi.autoconfig(email)).resolves.toMatchObject(expected);
  });

  it.each([
    ['me@proton.me', 422, 'unsupported_provider'],
    ['me@nowhere.invalid', 404, 'not_found'],
    ['me@bigcorp.com', 422, 'autoconfig_failed'],
    ['not an address', 400, 'invalid_email'],
  ])('refuses %s with %s %s', async (email, status, code) => {
    await signIn(DEMO.carol);
    await expect(accountsApi.autoconfig(email)).rejects.toMatchObject({ status, code });
  });
});

describe('adding a mailbox', () => {
  it('adds it pending, then its first sync brings folders and mail', async () => {
    await signIn(DEMO.carol);
    await accountsApi.create({ email: 'carol.white@gmail.com', password: 'app-password', displayName: 'Personal' });
    const pending = await mailbox('carol.white@gmail.com')();
    expect(pending).toMatchObject({ provider: 'gmail', authType: 'password', displayName: 'Personal', lastSyncedAt: null });
    expect(['pending', 'syncing']).toContain(pending!.syncStatus);

    const synced = (await until(mailbox('carol.white@gmail.com'), (a) => a?.syncStatus === 'idle'))!;
    expect(synced.lastSyncedAt).not.toBeNull();
    const folders = (await mailApi.folders()).filter((f) => f.accountId === synced.id);
    expect(folders.map((f) => f.role)).toEqual(expect.arrayContaining(['inbox', 'sent', 'drafts', 'trash', 'junk']));
    const inbox = folders.find((f) => f.role === 'inbox')!;
    expect((await mailApi.messages({ folder: inbox.id, limit: 50 })).items.length).toBeGreaterThan(0);

    await expect(accountsApi.create({ email: 'carol.white@gmail.com', password: 'x' })).rejects.toMatchObject({
      status: 409,
      code: 'account_exists',
    });
  });

  it.each([
    ['a refused password', { email: 'c@fastmail.com', password: 'wrong-one' }],
    [
      'an unreachable server',
      {
        email: 'c@own.example',
        password: 'fine',
        imap: { host: 'mail.own.invalid', port: 993, security: 'tls' as const, username: 'c' },
        smtp: { host: 'mail.own.invalid', port: 465, security: 'tls' as const, username: 'c' },
      },
    ],
  ])('reports %s as connection_failed and adds nothing', async (_, body) => {
    await signIn(DEMO.carol);
    await expect(accountsApi.create(body)).rejects.toMatchObject({ status: 422, code: 'connection_failed' });
    expect(await accountsApi.list()).toEqual([]);
  });

  it('adds a mailbox through the provider sign-in page and sends the browser back', async () => {
    await signIn(DEMO.carol);
    expect(await oauthApi.providers()).toEqual({ google: true, microsoft: true });
    const { url } = await oauthApi.start('microsoft', 'carol@outlook.com');
    const page = await fetch(url);
    expect(await page.text()).toContain('value="carol@outlook.com"');
    const state = new URL(url).searchParams.get('state')!;
    const done = await fetch(url.split('?')[0]!, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ state, email: 'carol@outlook.com' }),
    });
    expect(await done.text()).toContain('quorvelle://oauth/complete');
    expect(await mailbox('carol@outlook.com')()).toMatchObject({ authType: 'oauth2', provider: 'outlook' });
    const again = await fetch(url.split('?')[0]!, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ state, email: 'carol@outlook.com' }),
    });
    expect(again.status).toBe(400);
  });
});

describe('a mailbox’s life', () => {
  let lab: Account;
  let yandex: Account;

  beforeEach(async () => {
    await signIn(DEMO.alice);
    const accounts = await accountsApi.list();
    lab = accounts.find((a) => a.syncStatus === 'error')!;
    yandex = accounts.find((a) => a.pausedReason === 'inactive')!;
  });

  it('answers an update with the complete record', async () => {
    await expect(accountsApi.update(lab.id, { color: '#0ea5e9' })).resolves.toEqual({ ...lab, color: '#0ea5e9' });
    await expect(accountsApi.update(lab.id, { color: 'red;}' })).rejects.toMatchObject({ status: 400 });
  });

  it('recovers from a refused password once new credentials are given', async () => {
    await expect(accountsApi.updatePassword(lab.id, 'still wrong')).rejects.toMatchObject({ code: 'connection_failed' });
    await accountsApi.updatePassword(lab.id, 'the new password');
    const healed = await until(mailbox(lab.email), (a) => a?.syncStatus === 'idle');
    expect(healed).toMatchObject({ syncError: '', pausedReason: null });
  });

  it('ends a pause for inactivity by a sync, but not a pause by an administrator', async () => {
    await accountsApi.sync(yandex.id);
    await until(mailbox(yandex.email), (a) => a?.syncStatus === 'idle' && a.pausedReason === null);

    await signIn(DEMO.admin);
    await adminApi.pauseAccount(yandex.id);
    await signIn(DEMO.alice);
    expect(await mailbox(yandex.email)()).toMatchObject({ syncStatus: 'paused', pausedReason: 'admin' });
    await expect(accountsApi.sync(yandex.id)).rejects.toMatchObject({ status: 409 });
  });

  it('removes a mailbox with its folders and mail', async () => {
    await accountsApi.remove(lab.id);
    expect((await accountsApi.list()).map((a) => a.id)).not.toContain(lab.id);
    expect((await mailApi.folders()).some((f) => f.accountId === lab.id)).toBe(false);
    await expect(accountsApi.remove(lab.id)).rejects.toMatchObject({ status: 404 });
  });
});

describe('administration', () => {
  it('is for administrators only', async () => {
    await signIn(DEMO.alice);
    await expect(adminApi.overview()).rejects.toMatchObject({ status: 403 });
  });

  it('pages users 50 at a time by creation time', async () => {
    await signIn(DEMO.admin);
    const first = await adminApi.users('');
    expect(first.items).toHaveLength(50);
    const second = await adminApi.users('', first.items.at(-1)!.createdAt);
    const total = (await adminApi.overview()).overview.users.total;
    expect(first.items.length + second.items.length).toBe(total);
    expect(second.items.length).toBeLessThan(50);
    const ids = [...first.items, ...second.items].map((u) => u.id);
    expect(new Set(ids).size).toBe(ids.length);
    const found = await adminApi.users('alice m');
    expect(found.items.map((u) => u.email)).toEqual([DEMO.alice.email]);
    expect(found.items[0]).toMatchObject({ accounts: 4, paused: 1, syncErrors: 1 });
  });

  it('the control interface sets every count of the console to one number, and null gives the real ones back', async () => {
    await signIn(DEMO.admin);
    const real = await adminApi.overview();
    await expect(callControl(service.url, 'counts', { n: 21 })).resolves.toEqual({ n: 21 });
    const { overview } = await adminApi.overview();
    expect(overview.users).toEqual({ total: 21, verified: 21, new30d: 21, active1d: 21, active7d: 21, active30d: 21 });
    expect(overview.accounts).toMatchObject({ total: 21, running: 21, errors: 21, pausedByReason: { inactive: 21 } });
    expect(overview.storage).toMatchObject({ messages: 21, bodies: 21, messagesBytes: real.overview.storage.messagesBytes });
    const [row] = (await adminApi.users(DEMO.alice.email)).items;
    expect(row).toMatchObject({ accounts: 21, paused: 21, syncErrors: 21, sessions: 21 });
    const detail = await adminApi.user(row!.id);
    expect(detail.pushDevices).toBe(21);
    expect(detail.accounts.map((a) => a.usage.messages)).toEqual(detail.accounts.map(() => 21));
    await callControl(service.url, 'counts', { n: null });
    expect((await adminApi.overview()).overview.users).toEqual(real.overview.users);
    await expect(callControl(service.url, 'counts', { n: -1 })).rejects.toThrow(/400/);
  });

  it('filters and pages the event log by id', async () => {
    await signIn(DEMO.admin);
    const signups = await adminApi.events({ type: 'user.signup' });
    expect(signups.items.length).toBeGreaterThan(0);
    expect(signups.items.every((e) => e.type === 'user.signup')).toBe(true);
    const page = await adminApi.events({ limit: 10 });
    const next = await adminApi.events({ limit: 10, before: page.items.at(-1)!.id });
    expect(next.items[0]!.id < page.items.at(-1)!.id).toBe(true);
  });

  it('shows a user’s mailboxes and the effect of pause and resume', async () => {
    await signIn(DEMO.admin);
    const [row] = (await adminApi.users(DEMO.alice.email)).items;
    const detail = await adminApi.user(row!.id);
    expect(detail.user).toMatchObject({ email: DEMO.alice.email, isAdmin: false });
    const outlook = detail.accounts.find((a) => a.provider === 'outlook')!;
    expect(outlook.usage.messages).toBeGreaterThan(0);
    await adminApi.pauseAccount(outlook.id);
    expect((await adminApi.user(row!.id)).accounts.find((a) => a.id === outlook.id)).toMatchObject({ pausedReason: 'admin' });
    await adminApi.resumeAccount(outlook.id);
    expect((await adminApi.user(row!.id)).accounts.find((a) => a.id === outlook.id)!.pausedReason).toBeNull();
    const errors = await adminApi.syncErrors();
    expect(errors.items.map((e) => e.email)).toContain('alice@lab.quorvelle.test');
    const types = (await adminApi.events({ user: row!.id })).items.map((e) => e.type);
    expect(types).toEqual(expect.arrayContaining(['sync.resumed', 'sync.paused', 'mailbox.added', 'user.signup']));
  });
});
