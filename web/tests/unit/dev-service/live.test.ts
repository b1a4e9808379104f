// @vitest-environment node
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { accountsApi, api, authApi, mailApi } from '@/api';
import type { Folder, MessageSummary } from '@/api';
import type { DevService } from '../../../dev-service/server';
import { authFrame, control, DEMO, openLive, signIn, startService, type LiveSocket } from './harness';

let service: DevService;
const sockets: LiveSocket[] = [];

function live(firstFrame: string): LiveSocket {
  const socket = openLive(service, firstFrame);
  sockets.push(socket);
  return socket;
}

beforeAll(async () => {
  service = await startService();
});

afterAll(async () => {
  await service.close();
});

beforeEach(async () => {
  await service.reset();
});

afterEach(() => {
  for (const socket of sockets.splice(0)) socket.close();
});

describe('the live socket', () => {
  it('answers a good auth frame with ready, then pushes a change made on another device', async () => {
    const watcher = await signIn(DEMO.alice);
    const watching = live(authFrame(watcher));
    await watching.next('ready');
    expect(watching.frames[0]).toEqual({ type: 'ready', data: null });

    const actor = await signIn(DEMO.alice);
    const acting = live(authFrame(actor));
    await acting.next('ready');
    const { items } = await mailApi.messages({ role: 'inbox', unread: true, limit: 1 });
    const message = items[0]!;
    await mailApi.act([message.id], 'read');

    const flags = await watching.next('message.flags');
    expect(flags.data).toEqual({ id: message.id, seen: true, folderId: message.folderId });
    const folder = (await watching.next('folder.updated')).data as Folder;
    expect(folder.id).toBe(message.folderId);
    expect(folder.unreadCount).toBe((await mailApi.folders()).find((f) => f.id === message.folderId)!.unreadCount);

    // The acting device gets the new count but not its own change back.
    await acting.next('folder.updated');
    expect(acting.frames.map((f) => f.type)).not.toContain('message.flags');
  });

  it.each([
    ['an unknown token', authFrame('not-a-session-token-at-all')],
    ['a frame that is not auth', JSON.stringify({ type: 'hello' })],
    ['text that is not JSON', 'auth please'],
  ])('closes the socket for %s', async (_, first) => {
    const socket = live(first);
    const { code } = await socket.closed;
    expect(code).toBe(4401);
    expect(socket.frames).toEqual([]);
  });

  it('announces new mail with notify and the folder’s new count', async () => {
    const token = await signIn(DEMO.alice);
    const socket = live(authFrame(token));
    await socket.next('ready');
    const delivered = (await control(service, 'deliver', {
      to: 'alice.martin@outlook.com',
      from: { name: 'Rita', email: 'rita@quorvelle.test' },
      subject: 'Fresh news',
    })) as MessageSummary;
    const frame = await socket.next('message.new');
    expect(frame.data).toEqual({ message: delivered, notify: true });
    const folder = (await socket.next('folder.updated')).data as Folder;
    expect(folder).toMatchObject({ id: delivered.folderId, role: 'inbox' });
    const [newest] = (await mailApi.messages({ folder: delivered.folderId, limit: 1 })).items;
    expect(newest).toEqual(delivered);
  });

  it('pushes settings changes and closes at sign-out', async () => {
    const watcher = await signIn(DEMO.alice);
    const socket = live(authFrame(watcher));
    await socket.next('ready');
    await signIn(DEMO.alice);
    await authApi.updateSettings({ language: 'ru' });
    expect((await socket.next('settings.updated')).data).toMatchObject({ language: 'ru', theme: 'system' });

    api.setToken(watcher);
    await authApi.logout();
    expect((await socket.closed).code).toBe(4401);
  });

  it('relays a frame pushed through the control interface', async () => {
    const socket = live(authFrame(await signIn(DEMO.bob)));
    await socket.next('ready');
    await expect(control(service, 'event', { user: DEMO.bob.email, type: 'resync', data: null })).resolves.toEqual({ delivered: 1 });
    await expect(socket.next('resync')).resolves.toEqual({ type: 'resync', data: null });
  });
});

describe('controls for tests', () => {
  it('fails the next matching request with the given status and code, once', async () => {
    await signIn(DEMO.alice);
    await control(service, 'fail', { path: '/mail/folders', status: 503, code: 'maintenance', message: 'Back soon' });
    await expect(mailApi.folders()).rejects.toMatchObject({ status: 503, code: 'maintenance', message: 'Back soon' });
    await expect(mailApi.folders()).resolves.not.toEqual([]);
  });

  it('delays an answer', async () => {
    await signIn(DEMO.alice);
    await control(service, 'delay', { path: '/mail/accounts', ms: 300 });
    const started = Date.now();
    await accountsApi.list();
    expect(Date.now() - started).toBeGreaterThanOrEqual(290);
  });

  it('holds matching answers until released, and only as many as asked', async () => {
    await signIn(DEMO.alice);
    await control(service, 'hold', { method: 'GET', path: '/mail/accounts', times: 1 });
    let answered = false;
    const held = accountsApi.list().then((accounts) => {
      answered = true;
      return accounts;
    });
    await expect.poll(async () => ((await control(service, 'held')) as { held: number }).held).toBe(1);
    // Another path and the next matching request go through meanwhile.
    await expect(mailApi.folders()).resolves.not.toEqual([]);
    await expect(accountsApi.list()).resolves.not.toEqual([]);
    expect(answered).toBe(false);
    await expect(control(service, 'release', {})).resolves.toEqual({ released: 1 });
    await expect(held).resolves.not.toEqual([]);
    expect(((await control(service, 'held')) as { held: number }).held).toBe(0);
  });

  it('restores the demo data on reset', async () => {
    await signIn(DEMO.alice);
    const [first] = (await mailApi.messages({ role: 'inbox', limit: 1 })).items;
    await mailApi.act([first!.id], 'delete');
    await service.reset();
    await signIn(DEMO.alice);
    const [again] = (await mailApi.messages({ role: 'inbox', limit: 1 })).items;
    expect(again).toEqual(first);
  });
});
