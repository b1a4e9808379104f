// Device tokens of the phone wrappers: registered once per session, again
// for a new session, never for a session that has ended; nothing elsewhere.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, fakeService, on, type ServedRequest } from '../stores/harness';

const where = vi.hoisted(() => ({ isMobile: true, platformName: 'ios' as string }));
vi.mock('@/platform', () => ({
  get isMobile() {
    return where.isMobile;
  },
  get platformName() {
    return where.platformName;
  },
}));

const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
const registrations = (requests: ServedRequest[]) =>
  requests.map((request) => [request.method, request.path, request.body]);

async function load() {
  vi.resetModules();
  return import('@/push/mobilePush');
}

beforeEach(() => {
  where.isMobile = true;
  where.platformName = 'ios';
});

afterEach(() => {
  delete window.__quorvellePush;
  delete window.__quorvellePushToken;
  delete window.QuorvelleAndroid;
  vi.unstubAllGlobals();
});

describe('mobile push', () => {
  it.each([
    ['ios', 'apns'],
    ['android', 'fcm'],
  ])('on %s registers the waiting token as %s once, and a new token the wrapper hands over', async (system, kind) => {
    where.platformName = system;
    const { requests } = fakeService(on('POST', '/push/subscribe', { status: 204 }));
    window.__quorvellePush = 'token-1';
    const push = await load();
    push.initMobilePush('s1');
    await settle();
    window.__quorvellePushToken?.('token-1');
    window.__quorvellePushToken?.('');
    window.__quorvellePushToken?.(42);
    await settle();
    window.__quorvellePushToken?.('token-2');
    await settle();
    expect(registrations(requests)).toEqual([
      ['POST', '/push/subscribe', { kind, token: 'token-1' }],
      ['POST', '/push/subscribe', { kind, token: 'token-2' }],
    ]);
  });

  it('takes the Android wrapper\'s token when none was set before the start', async () => {
    where.platformName = 'android';
    const { requests } = fakeService(on('POST', '/push/subscribe', { status: 204 }));
    window.QuorvelleAndroid = { getPushToken: () => 'from-wrapper' };
    const push = await load();
    push.initMobilePush('s1');
    await settle();
    expect(registrations(requests)).toEqual([['POST', '/push/subscribe', { kind: 'fcm', token: 'from-wrapper' }]]);
  });

  it('a new session registers the same token again; signing out removes the hand-over and the registration', async () => {
    const { requests } = fakeService(on('POST', '/push/subscribe', { status: 204 }), on('DELETE', '/push/subscribe', { status: 204 }));
    window.__quorvellePush = 'token-1';
    const push = await load();
    push.initMobilePush('s1');
    await settle();
    push.initMobilePush('s2');
    await settle();
    await push.disableMobilePush();
    push.initMobilePush('');
    expect(window.__quorvellePushToken).toBeUndefined();
    // A second sign-out has nothing left to remove.
    await push.disableMobilePush();
    expect(registrations(requests)).toEqual([
      ['POST', '/push/subscribe', { kind: 'apns', token: 'token-1' }],
      ['POST', '/push/subscribe', { kind: 'apns', token: 'token-1' }],
      ['DELETE', '/push/subscribe', { kind: 'apns', token: 'token-1' }],
    ]);
  });

  it('an answer that comes after the session ended registers nothing for the next one', async () => {
    const answer = deferred();
    const { requests } = fakeService(
      on('POST', '/push/subscribe', () => answer.promise),
      on('DELETE', '/push/subscribe', { status: 204 }),
    );
    window.__quorvellePush = 'token-1';
    const push = await load();
    push.initMobilePush('s1');
    await settle();
    push.initMobilePush('');
    answer.release({ status: 204 });
    await settle();
    // Nothing counts as registered, so signing out again asks the service nothing.
    await push.disableMobilePush();
    expect(registrations(requests)).toEqual([['POST', '/push/subscribe', { kind: 'apns', token: 'token-1' }]]);
  });

  it('a refused registration is tried again with the next token hand-over', async () => {
    let refuse = true;
    const { requests } = fakeService(
      on('POST', '/push/subscribe', () => (refuse ? { status: 500, body: { error: { code: 'server_error', message: 'Down' } } } : { status: 204 })),
    );
    const push = await load();
    push.initMobilePush('s1');
    window.__quorvellePushToken?.('token-1');
    await settle();
    refuse = false;
    window.__quorvellePushToken?.('token-1');
    await settle();
    expect(registrations(requests)).toHaveLength(2);
  });

  it('outside the phone wrappers does nothing', async () => {
    where.isMobile = false;
    where.platformName = 'linux';
    const { requests } = fakeService();
    window.__quorvellePush = 'token-1';
    const push = await load();
    push.initMobilePush('s1');
    await push.disableMobilePush();
    await settle();
    expect(window.__quorvellePushToken).toBeUndefined();
    expect(requests).toEqual([]);
  });
});
