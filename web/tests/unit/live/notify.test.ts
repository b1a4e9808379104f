import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const where = vi.hoisted(() => ({ isShell: false, platformName: 'web' as string }));
const shell = vi.hoisted(() => ({
  sendLinkNotification: vi.fn(() => Promise.resolve()),
  requestAppleNotifications: vi.fn(() => Promise.resolve(true)),
  isPermissionGranted: vi.fn(() => Promise.resolve(false)),
  requestPermission: vi.fn(() => Promise.resolve('granted' as NotificationPermission)),
  sendNotification: vi.fn((_notice: { id: number; title: string }) => Promise.resolve()),
  openAppLink: vi.fn(() => true),
}));

vi.mock('@/platform', () => ({
  get isShell() {
    return where.isShell;
  },
  get platformName() {
    return where.platformName;
  },
}));
vi.mock('@/shell/desktop', () => ({
  sendLinkNotification: shell.sendLinkNotification,
  requestAppleNotifications: shell.requestAppleNotifications,
}));
vi.mock('@/shell/notification', () => ({
  isPermissionGranted: shell.isPermissionGranted,
  requestPermission: shell.requestPermission,
  sendNotification: shell.sendNotification,
}));
vi.mock('@/links/intake', () => ({ openAppLink: shell.openAppLink }));

const notify = await import('@/live/notify');

/** A browser's Notification interface whose permission the test sets. */
function installBrowserNotifications(permission: NotificationPermission, afterRequest: NotificationPermission = permission) {
  const shown: { title: string; options: NotificationOptions; close: ReturnType<typeof vi.fn>; onclick: (() => void) | null }[] = [];
  class FakeNotification {
    static permission: NotificationPermission = permission;
    static requestPermission = vi.fn(async () => {
      FakeNotification.permission = afterRequest;
      return afterRequest;
    });
    onclick: (() => void) | null = null;
    close = vi.fn();
    constructor(title: string, options: NotificationOptions) {
      shown.push(this as unknown as (typeof shown)[number]);
      Object.assign(this, { title, options });
    }
  }
  vi.stubGlobal('Notification', FakeNotification);
  return { api: FakeNotification, shown };
}

beforeEach(() => {
  notify.resetRecordedPermission();
  where.isShell = false;
  where.platformName = 'web';
  vi.clearAllMocks();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('in a browser', () => {
  it('a new message shows nothing while the permission is still "default", and asks nothing', async () => {
    const { api, shown } = installBrowserNotifications('default', 'granted');
    await notify.showLinkNotification('Dana', 'Plan', '/mail/inbox/m1');
    expect(shown).toHaveLength(0);
    expect(api.requestPermission).not.toHaveBeenCalled();
  });

  it('shows nothing when the permission was denied', async () => {
    const { shown } = installBrowserNotifications('denied');
    await notify.showLinkNotification('Dana', 'Plan', '/mail/inbox/m1');
    expect(shown).toHaveLength(0);
  });

  it('shows nothing and does not fail without the Notification interface', async () => {
    vi.stubGlobal('Notification', undefined);
    await expect(notify.showLinkNotification('Dana', 'Plan', '/mail/inbox/m1')).resolves.toBeUndefined();
    await expect(notify.requestNotificationPermission()).resolves.toBe(false);
  });

  it('with permission shows the notification, and its click focuses the window and opens the message', async () => {
    const { shown } = installBrowserNotifications('granted');
    const focus = vi.spyOn(window, 'focus').mockImplementation(() => undefined);
    await notify.showLinkNotification('Dana', 'Plan', '/mail/inbox/m1?user=u1');
    expect(shown).toHaveLength(1);
    const notice = shown[0]!;
    expect(notice).toMatchObject({
      title: 'Dana',
      options: {
        body: 'Plan',
        icon: '/apple-touch-icon.png?v=20260916-2',
        badge: '/notification-badge.png?v=20260916-2',
        silent: false,
        data: { url: '/mail/inbox/m1?user=u1' },
      },
    });
    notice.onclick?.();
    expect(focus).toHaveBeenCalled();
    expect(shell.openAppLink).toHaveBeenCalledWith('/mail/inbox/m1?user=u1');
    expect(notice.close).toHaveBeenCalled();
  });

  it.each<[NotificationPermission, NotificationPermission, boolean, boolean]>([
    ['default', 'granted', true, true],
    ['default', 'denied', true, false],
    ['granted', 'granted', false, true],
    ['denied', 'denied', false, false],
  ])('asking from %s (user answers %s): asked %s, granted %s', async (before, answer, asked, granted) => {
    const { api } = installBrowserNotifications(before, answer);
    await expect(notify.requestNotificationPermission()).resolves.toBe(granted);
    expect(api.requestPermission).toHaveBeenCalledTimes(asked ? 1 : 0);
    expect(notify.recordedPermission()).toBe(granted ? 'granted' : 'denied');
  });
});

describe('in the desktop shell', () => {
  beforeEach(() => {
    where.isShell = true;
    where.platformName = 'linux';
  });

  it('asks for permission on the first notification only, then raises a link toast', async () => {
    await notify.showLinkNotification('Dana', 'Plan', '/mail/inbox/m1?user=u1');
    await notify.showLinkNotification('Eli', 'Lunch', '/mail/inbox/m2?user=u1');
    expect(shell.isPermissionGranted).toHaveBeenCalledTimes(1);
    expect(shell.requestPermission).toHaveBeenCalledTimes(1);
    expect(shell.sendLinkNotification.mock.calls).toEqual([
      [{ title: 'Dana', body: 'Plan', url: '/mail/inbox/m1?user=u1' }],
      [{ title: 'Eli', body: 'Lunch', url: '/mail/inbox/m2?user=u1' }],
    ]);
  });

  it('does not request when the service says permission is granted already', async () => {
    shell.isPermissionGranted.mockResolvedValueOnce(true);
    await expect(notify.requestNotificationPermission()).resolves.toBe(true);
    expect(shell.requestPermission).not.toHaveBeenCalled();
  });

  it('shows nothing when the permission is refused', async () => {
    shell.requestPermission.mockResolvedValueOnce('denied');
    await notify.showLinkNotification('Dana', 'Plan', '/mail/inbox/m1');
    expect(shell.sendLinkNotification).not.toHaveBeenCalled();
    expect(notify.recordedPermission()).toBe('denied');
  });

  it('a refused link rejects to the caller', async () => {
    shell.isPermissionGranted.mockResolvedValueOnce(true);
    shell.sendLinkNotification.mockRejectedValueOnce(new Error('Invalid notification link'));
    await expect(notify.showLinkNotification('Dana', 'Plan', '/x')).rejects.toThrow('Invalid notification link');
  });

  it.each([['macos'], ['ios']])('on %s asks through the Apple command', async (system) => {
    where.platformName = system;
    shell.requestAppleNotifications.mockResolvedValueOnce(false);
    await expect(notify.requestNotificationPermission()).resolves.toBe(false);
    expect(shell.isPermissionGranted).not.toHaveBeenCalled();
    expect(notify.recordedPermission()).toBe('denied');
  });

  it('in the Android wrapper sends through the notification service with a fresh id each time', async () => {
    where.platformName = 'android';
    shell.isPermissionGranted.mockResolvedValue(true);
    await notify.showLinkNotification('Dana', 'Plan', '/mail/inbox/m1');
    await notify.showLinkNotification('Dana', 'Plan', '/mail/inbox/m1');
    expect(shell.sendLinkNotification).not.toHaveBeenCalled();
    const sent = shell.sendNotification.mock.calls.map(([notice]) => notice);
    expect(sent).toHaveLength(2);
    expect(sent[0]).toMatchObject({ title: 'Dana', body: 'Plan', icon: 'ic_notification', extra: { url: '/mail/inbox/m1' } });
    for (const { id } of sent) {
      expect(Number.isInteger(id) && id >= 0 && id < 2147483647).toBe(true);
    }
    // The same notice twice must not reuse an id, or the second replaces the first.
    expect(sent[1]!.id).not.toBe(sent[0]!.id);
    shell.isPermissionGranted.mockReset();
  });
});
