// The service worker's push and click handling, run against fake worker globals.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';

const source = readFileSync(resolve(import.meta.dirname, '../../../public/sw.js'), 'utf8');
const ORIGIN = 'https://app.example.test';

interface FakeClient {
  focused: boolean;
  focus: ReturnType<typeof vi.fn>;
  navigate: ReturnType<typeof vi.fn>;
  postMessage: (message: unknown, ports: MessagePort[]) => void;
  received: unknown[];
}

function page(focused: boolean, answers: boolean): FakeClient {
  const client: FakeClient = {
    focused,
    focus: vi.fn(async () => client),
    navigate: vi.fn(async () => client),
    received: [],
    postMessage(message, ports) {
      client.received.push(message);
      if (answers) ports[0]!.postMessage('accepted');
    },
  };
  return client;
}

function startWorker(pages: FakeClient[] = []) {
  const listeners = new Map<string, (event: unknown) => void>();
  const showNotification = vi.fn(async () => undefined);
  const openWindow = vi.fn(async () => null);
  const worker = {
    addEventListener: (name: string, listener: (event: unknown) => void) => listeners.set(name, listener),
    location: { origin: ORIGIN },
    registration: { showNotification },
    clients: { matchAll: vi.fn(async () => pages), openWindow, claim: vi.fn() },
    skipWaiting: vi.fn(),
  };
  new Function('self', source)(worker);
  async function fire(name: string, event: Record<string, unknown>) {
    let work: Promise<unknown> = Promise.resolve();
    listeners.get(name)!({ ...event, waitUntil: (promise: Promise<unknown>) => (work = promise) });
    await work;
  }
  return { fire, showNotification, openWindow };
}

function payload(value: unknown) {
  const text = typeof value === 'string' ? value : JSON.stringify(value);
  return { json: () => JSON.parse(text) as unknown, text: () => text };
}

afterEach(() => {
  vi.useRealTimers();
});

describe('a web-push notification', () => {
  it.each([
    ['no id', { title: 'New mail' }, '/mail', 'quorvelle'],
    ['an id, folder and user', { id: 'm1', folderId: 'f_2', userId: 'u1' }, '/mail/f_2/m1?user=u1', 'm1'],
    ['a folder id with a dot', { id: 'm1', folderId: 'in.box' }, '/mail/inbox/m1', 'm1'],
    ['a user id with a slash', { id: 'm1', userId: 'u/1' }, '/mail/inbox/m1', 'm1'],
    ['an id that is not id-shaped', { id: '../admin' }, '/mail', 'quorvelle'],
  ])('with %s opens %s under the tag %s', async (_name, body, url, tag) => {
    const worker = startWorker();
    await worker.fire('push', { data: payload(body) });
    expect(worker.showNotification).toHaveBeenCalledWith(
      (body as { title?: string }).title ?? 'Quorvelle',
      expect.objectContaining({
        tag,
        data: { url },
        icon: '/apple-touch-icon.png?v=20260916-2',
        badge: '/notification-badge.png?v=20260916-2',
      }),
    );
  });

  it('shows a payload that is not JSON as its body, and an empty push as the product name', async () => {
    const worker = startWorker();
    await worker.fire('push', { data: payload('You have mail') });
    await worker.fire('push', { data: null });
    expect(worker.showNotification.mock.calls).toEqual([
      ['Quorvelle', expect.objectContaining({ body: 'You have mail', tag: 'quorvelle' })],
      ['Quorvelle', expect.objectContaining({ body: '', data: { url: '/mail' } })],
    ]);
  });
});

describe('a notification click', () => {
  function click(url: unknown) {
    return { notification: { data: { url }, close: vi.fn() } };
  }

  it('routes inside a page that answers, without navigating it', async () => {
    const other = page(false, true);
    const focused = page(true, true);
    const worker = startWorker([other, focused]);
    await worker.fire('notificationclick', click('/mail/inbox/m1?user=u1'));
    expect(focused.focus).toHaveBeenCalled();
    expect(focused.received).toEqual([{ type: 'quorvelle:open-link', url: '/mail/inbox/m1?user=u1' }]);
    expect(focused.navigate).not.toHaveBeenCalled();
    expect(other.received).toEqual([]);
  });

  it('navigates a page that does not answer within 1200 ms', async () => {
    vi.useFakeTimers();
    const silent = page(false, false);
    const worker = startWorker([silent]);
    const done = worker.fire('notificationclick', click('/mail/inbox/m2'));
    await vi.advanceTimersByTimeAsync(1199);
    expect(silent.navigate).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(silent.navigate).toHaveBeenCalledWith('/mail/inbox/m2');
  });

  it.each([
    ['another origin', 'https://evil.example/mail/inbox/m1', '/mail'],
    ['a path outside the mail view', '/admin/users', '/mail'],
    ['too many segments', '/mail/a/b/c', '/mail'],
    ['a scheme-relative address', '//evil.example/mail', '/mail'],
    ['nothing', undefined, '/mail'],
    ['a message path', '/mail/inbox/m3', '/mail/inbox/m3'],
  ])('with %s opens a new window at %s when no page is open', async (_name, url, target) => {
    const worker = startWorker([]);
    const event = click(url);
    await worker.fire('notificationclick', event);
    expect(event.notification.close).toHaveBeenCalled();
    expect(worker.openWindow).toHaveBeenCalledWith(target);
  });
});
