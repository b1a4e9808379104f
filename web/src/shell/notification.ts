// Notification permission of the shell; on the desktop it is always granted.
import { invoke } from './core';

export function isPermissionGranted(): Promise<boolean> {
  return invoke<boolean>('notification|is_permission_granted');
}

export function requestPermission(): Promise<NotificationPermission> {
  return invoke<NotificationPermission>('notification|request_permission');
}

export interface ShellNotification {
  id: number;
  title: string;
  body: string;
  icon: string;
  /** Handed back to the page when the notification is opened. */
  extra: Record<string, unknown>;
}

/** Shows a notification through the notification service (the Android wrapper's road). */
export async function sendNotification(notice: ShellNotification): Promise<void> {
  await invoke<null>('notification|notify', { ...notice });
}
