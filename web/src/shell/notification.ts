// Notification permission of the shell; on the desktop it is always granted.
import { invoke } from './core';

export function isPermissionGranted(): Promise<boolean> {
  return invoke<boolean>('notification|is_permission_granted');
}

export function requestPermission(): Promise<NotificationPermission> {
  return invoke<NotificationPermission>('notification|request_permission');
}
