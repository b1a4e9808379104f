// The service worker and web push, for the application in a browser. The
// desktop shell registers neither; there these do nothing.
import { pushApi } from '@/api';
import { isShell } from '@/platform';

export const SERVICE_WORKER_URL = '/sw.js';

/** True in a browser that has service workers, push and notifications. */
export function pushSupported(): boolean {
  return (
    !isShell &&
    typeof navigator !== 'undefined' &&
    'serviceWorker' in navigator &&
    typeof window !== 'undefined' &&
    'PushManager' in window &&
    'Notification' in window
  );
}

/** The worker's registration; null in the shell, without service workers, or when registering fails. */
export async function registerServiceWorker(): Promise<ServiceWorkerRegistration | null> {
  if (isShell || typeof navigator === 'undefined' || !('serviceWorker' in navigator)) return null;
  try {
    return await navigator.serviceWorker.register(SERVICE_WORKER_URL);
  } catch {
    return null;
  }
}

/** The key as bytes: base64url, padded to a multiple of four. */
export function decodeServerKey(base64url: string): Uint8Array<ArrayBuffer> {
  const padded = base64url.padEnd(base64url.length + ((4 - (base64url.length % 4)) % 4), '=');
  const binary = atob(padded.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

async function currentRegistration(): Promise<ServiceWorkerRegistration | null> {
  try {
    return (await navigator.serviceWorker.getRegistration()) ?? null;
  } catch {
    return null;
  }
}

/** Subscribes this browser to web push and registers it with the service; true when that worked. */
export async function enableWebPush(): Promise<boolean> {
  if (!pushSupported()) return false;
  const registration = (await currentRegistration()) ?? (await registerServiceWorker());
  if (registration === null) return false;
  if (Notification.permission !== 'granted') {
    const permission = await Notification.requestPermission();
    if (permission !== 'granted') return false;
  }
  try {
    const { publicKey } = await pushApi.vapid();
    const subscription =
      (await registration.pushManager.getSubscription()) ??
      (await registration.pushManager.subscribe({
        userVisibleOnly: true,
        applicationServerKey: decodeServerKey(publicKey),
      }));
    await pushApi.subscribe(subscription.toJSON());
    return true;
  } catch {
    return false;
  }
}

/** Unregisters and ends this browser's subscription; failures are ignored. */
export async function disableWebPush(): Promise<void> {
  if (!pushSupported()) return;
  const registration = await currentRegistration();
  const subscription = await registration?.pushManager.getSubscription().catch(() => null);
  if (!subscription) return;
  await pushApi.unsubscribe(subscription.endpoint).catch(() => undefined);
  await subscription.unsubscribe().catch(() => false);
}

/** True when the worker's registration holds a push subscription. */
export async function webPushEnabled(): Promise<boolean> {
  if (!pushSupported()) return false;
  const registration = await currentRegistration();
  const subscription = await registration?.pushManager.getSubscription().catch(() => null);
  return Boolean(subscription);
}
