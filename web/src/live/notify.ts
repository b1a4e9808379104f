// Asking for notification permission and showing a new-mail notification,
// wherever the page runs: the desktop shell, a mobile wrapper or a browser.
import { openAppLink } from '@/links/intake';
import { isShell, platformName } from '@/platform';
import { requestAppleNotifications, sendLinkNotification } from '@/shell/desktop';
import { isPermissionGranted, requestPermission, sendNotification } from '@/shell/notification';

type Outcome = 'default' | 'granted' | 'denied';

const NOTIFICATION_ICON = '/apple-touch-icon.png?v=20260916-2';
const NOTIFICATION_BADGE = '/notification-badge.png?v=20260916-2';
const ANDROID_ICON = 'ic_notification';
const MAX_NOTIFICATION_ID = 2147483647;

// The outcome of the latest request, for the life of the page.
let recorded: Outcome = 'default';

/** The recorded outcome; for tests and the settings' switch. */
export function recordedPermission(): Outcome {
  return recorded;
}

/** Forgets the recorded outcome (a new page starts at "default"). */
export function resetRecordedPermission(): void {
  recorded = 'default';
}

function browserNotification(): typeof Notification | undefined {
  return typeof globalThis.Notification === 'function' ? globalThis.Notification : undefined;
}

async function askShell(): Promise<boolean> {
  if (platformName === 'macos' || platformName === 'ios') return requestAppleNotifications();
  if (await isPermissionGranted()) return true;
  return (await requestPermission()) === 'granted';
}

/** Resolves to true when notifications may be shown. */
export async function requestNotificationPermission(): Promise<boolean> {
  if (isShell) {
    const granted = await askShell();
    recorded = granted ? 'granted' : 'denied';
    return granted;
  }
  const api = browserNotification();
  if (!api) return false;
  if (api.permission === 'default') await api.requestPermission();
  recorded = api.permission;
  return api.permission === 'granted';
}

/**
 * Shows a notification that opens `path` when clicked. Resolves once it was
 * handed on or nothing was shown; a shell refusing the link rejects.
 */
export async function showLinkNotification(title: string, body: string, path: string): Promise<void> {
  if (isShell) {
    if (recorded !== 'granted' && !(await requestNotificationPermission())) return;
    if (platformName === 'android') {
      await sendNotification({
        id: Math.floor(Math.random() * MAX_NOTIFICATION_ID),
        title,
        body,
        icon: ANDROID_ICON,
        extra: { url: path },
      });
      return;
    }
    await sendLinkNotification({ title, body, url: path });
    return;
  }
  const api = browserNotification();
  // A browser is only asked from the settings, never by a new message.
  if (!api || api.permission !== 'granted') return;
  const notice = new api(title, {
    body,
    icon: NOTIFICATION_ICON,
    badge: NOTIFICATION_BADGE,
    silent: false,
    data: { url: path },
  });
  notice.onclick = () => {
    window.focus();
    openAppLink(path);
    notice.close();
  };
}
