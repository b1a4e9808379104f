// The program's own commands (outside the service grant) and the events the
// shell raises for it: the badge, the window, the desktop preferences, the
// notification link, link toasts and the tray's new-letter item.
import { invoke } from './core';
import { listen, type UnlistenFn } from './event';

export const TRAY_COMPOSE_EVENT = 'tray:compose';
export const NOTIFICATION_OPEN_EVENT = 'notification:open';

/** Shows the unread count on the program's icon; 0 clears it. */
export async function setBadgeCount(count: number): Promise<void> {
  await invoke<null>('set_badge', { count });
}

/** Shows the main window, takes it out of the minimised state and focuses it. */
export async function showMainWindow(): Promise<void> {
  await invoke<null>('show_main_window');
}

/** Whether closing the main window hides it in the notification area. */
export async function setDesktopPrefs(prefs: { closeToTray: boolean }): Promise<void> {
  await invoke<null>('set_desktop_prefs', { closeToTray: prefs.closeToTray });
}

/** The link of the notification that opened the program, taken once; null when there is none. */
export async function takeNotificationLink(): Promise<string | null> {
  const link = await invoke<unknown>('take_notification_link');
  return typeof link === 'string' ? link : null;
}

/** Raises a toast that opens `url` (an application link) when clicked. */
export async function sendLinkNotification(notice: { title: string; body: string; url: string }): Promise<void> {
  await invoke<null>('send_link_notification', { title: notice.title, body: notice.body, url: notice.url });
}

/** Asks an Apple system for notification permission; elsewhere answers false. */
export async function requestAppleNotifications(): Promise<boolean> {
  return (await invoke<unknown>('request_apple_notifications')) === true;
}

/** Calls `handler` whenever the tray's new-letter item is chosen. */
export function onTrayCompose(handler: () => void): Promise<UnlistenFn> {
  return listen<unknown>(TRAY_COMPOSE_EVENT, () => handler());
}

/** Calls `handler` whenever the shell says a notification was opened. */
export function onNotificationOpen(handler: () => void): Promise<UnlistenFn> {
  return listen<unknown>(NOTIFICATION_OPEN_EVENT, () => handler());
}
