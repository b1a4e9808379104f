// Web push in a browser: the worker, the permission, the server's key, the
// subscription and its registration with the service; in the shell, nothing.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeService, on } from '../stores/harness';

const where = vi.hoisted(() => ({ isShell: false }));
vi.mock('@/platform', () => ({
  get isShell() {
    return where.isShell;
  },
}));

const webPush = await import('@/push/webPush');

// "AQID_w" is base64url for the bytes 1, 2, 3, 255.
const SERVER_KEY = 'AQID_w';

interface FakeSubscription {
  endpoint: string;
  toJSON: () => PushSubscriptionJSON;
  unsubscribe: ReturnType<typeof vi.fn>;
}

function subscription(endpoint = 'https://push.example/abc'): FakeSubscription {
  return {
    endpoint,
    toJSON: () => ({ endpoint, keys: { p256dh: 'p', auth: 'a' } }),
    unsubscribe: vi.fn(async () => true),
  };
}

interface BrowserSetup {
  registered?: boolean;
  existing?: FakeSubscription | null;
  permission?: NotificationPermission;
  afterRequest?: NotificationPermission;
}

/** A browser with service workers, push and notifications, as the test sets them up. */
function browser({ registered = true, existing = null, permission = 'granted', afterRequest = permission }: BrowserSetup = {}) {
  const made = subscription('https://push.example/new');
  const pushManager = {
    getSubscription: vi.fn(async () => existing),
    subscribe: vi.fn(async (_options: PushSubscriptionOptionsInit) => made),
  };
  const registration = { pushManager };
  const serviceWorker = {
    getRegistration: vi.fn(async () => (registered ? registration : undefined)),
    register: vi.fn(async (_url: string) => registration),
  };
  Object.defineProperty(navigator, 'serviceWorker', { value: serviceWorker, configurable: true });
  vi.stubGlobal('PushManager', class {});
  const requestPermission = vi.fn(async () => {
    notification.permission = afterRequest;
    return afterRequest;
  });
  const notification: { permission: NotificationPermission; requestPermission: typeof requestPermission } = { permission, requestPermission };
  vi.stubGlobal('Notification', notification);
  return { pushManager, serviceWorker, requestPermission, made };
}

beforeEach(() => {
  where.isShell = false;
});

afterEach(() => {
  Reflect.deleteProperty(navigator, 'serviceWorker');
  vi.unstubAllGlobals();
});

describe('enableWebPush', () => {
  it('registers the worker, asks the permission, subscribes with the server key and registers the subscription', async () => {
    const page = browser({ registered: false, permission: 'default', afterRequest: 'granted' });
    const { requests } = fakeService(on('GET', '/push/vapid', { status: 200, body: { publicKey: SERVER_KEY } }), on('POST', '/push/subscribe', { status: 204 }));

    await expect(webPush.enableWebPush()).resolves.toBe(true);
    expect(page.serviceWorker.register).toHaveBeenCalledWith('/sw.js');
    expect(page.requestPermission).toHaveBeenCalledTimes(1);
    const [options] = page.pushManager.subscribe.mock.calls[0]!;
    expect(options.userVisibleOnly).toBe(true);
    expect([...(options.applicationServerKey as Uint8Array)]).toEqual([1, 2, 3, 255]);
    expect(requests.map((request) => [request.method, request.path, request.body])).toEqual([
      ['GET', '/push/vapid', undefined],
      ['POST', '/push/subscribe', { kind: 'webpush', subscription: page.made.toJSON() }],
    ]);
  });

  it('keeps an existing subscription and asks no permission already given', async () => {
    const existing = subscription();
    const page = browser({ existing });
    const { requests } = fakeService(on('GET', '/push/vapid', { status: 200, body: { publicKey: SERVER_KEY } }), on('POST', '/push/subscribe', { status: 204 }));

    await expect(webPush.enableWebPush()).resolves.toBe(true);
    expect(page.serviceWorker.register).not.toHaveBeenCalled();
    expect(page.requestPermission).not.toHaveBeenCalled();
    expect(page.pushManager.subscribe).not.toHaveBeenCalled();
    expect(requests.at(-1)?.body).toEqual({ kind: 'webpush', subscription: existing.toJSON() });
  });

  it('is false when the permission is refused, and asks the service nothing', async () => {
    const page = browser({ permission: 'default', afterRequest: 'denied' });
    const { requests } = fakeService();
    await expect(webPush.enableWebPush()).resolves.toBe(false);
    expect(page.pushManager.subscribe).not.toHaveBeenCalled();
    expect(requests).toEqual([]);
  });

  it.each([
    ['the key cannot be had', { status: 500, body: { error: { code: 'server_error', message: 'Down' } } }, { status: 204 }],
    ['the registration is refused', { status: 200, body: { publicKey: SERVER_KEY } }, { status: 500, body: { error: { code: 'server_error', message: 'Down' } } }],
  ])('is false when %s', async (_, vapid, subscribe) => {
    browser();
    fakeService(on('GET', '/push/vapid', vapid), on('POST', '/push/subscribe', subscribe));
    await expect(webPush.enableWebPush()).resolves.toBe(false);
  });

  it('is false without a worker to register', async () => {
    const page = browser({ registered: false });
    page.serviceWorker.register.mockRejectedValueOnce(new Error('no worker'));
    fakeService();
    await expect(webPush.enableWebPush()).resolves.toBe(false);
  });

  it('in the shell does nothing at all', async () => {
    where.isShell = true;
    const page = browser();
    const { requests } = fakeService();
    expect(webPush.pushSupported()).toBe(false);
    await expect(webPush.enableWebPush()).resolves.toBe(false);
    await expect(webPush.registerServiceWorker()).resolves.toBeNull();
    expect(page.serviceWorker.register).not.toHaveBeenCalled();
    expect(requests).toEqual([]);
  });
});

describe('disableWebPush and webPushEnabled', () => {
  it('ends the subscription on the service and in the browser, even when the service refuses', async () => {
    const existing = subscription();
    browser({ existing });
    const { requests } = fakeService(on('DELETE', '/push/subscribe', { status: 500, body: { error: { code: 'server_error', message: 'Down' } } }));
    await expect(webPush.webPushEnabled()).resolves.toBe(true);
    await webPush.disableWebPush();
    expect(requests.map((request) => [request.method, request.path, request.body])).toEqual([
      ['DELETE', '/push/subscribe', { endpoint: existing.endpoint }],
    ]);
    expect(existing.unsubscribe).toHaveBeenCalledTimes(1);
  });

  it('without a subscription asks nothing and reads as off', async () => {
    browser();
    const { requests } = fakeService();
    await webPush.disableWebPush();
    await expect(webPush.webPushEnabled()).resolves.toBe(false);
    expect(requests).toEqual([]);
  });
});
