// The application's service worker, for browsers only (the desktop shell
// registers none): the offline shell, web-push notifications and their clicks.
'use strict';

const CACHE = 'quorvelle-shell-v3';
const VERSION_TAG = '?v=20260916-2';
const SHELL_PRECACHE = ['/', '/manifest.webmanifest', `/favicon.png${VERSION_TAG}`];
const OPEN_LINK_MESSAGE = 'quorvelle:open-link';
const ANSWER_WAIT_MS = 1200;
const ID_SHAPED = /^[a-zA-Z0-9_-]{1,128}$/;
const MAIL_TARGET = /^\/mail(?:\/[a-zA-Z0-9_-]{1,128}){0,2}$/;

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(CACHE)
      .then((cache) => cache.addAll(SHELL_PRECACHE))
      // Without the shell cached the app still works online; offline it gets the browser's page.
      .catch(() => undefined)
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((name) => name !== CACHE).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()),
  );
});

async function navigation(request) {
  const cache = await caches.open(CACHE);
  try {
    const response = await fetch(request);
    // Every route is the same single-page shell.
    if (response.ok) await cache.put('/', response.clone());
    return response;
  } catch (error) {
    const stored = await cache.match('/');
    if (stored) return stored;
    throw error;
  }
}

async function hashedAsset(request) {
  const cache = await caches.open(CACHE);
  const stored = await cache.match(request);
  if (stored) return stored;
  const response = await fetch(request);
  // File names carry their content hash, so a stored copy never goes stale.
  if (response.ok) await cache.put(request, response.clone());
  return response;
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin || url.pathname.startsWith('/api/')) return;
  if (request.mode === 'navigate') event.respondWith(navigation(request));
  else if (url.pathname.startsWith('/assets/')) event.respondWith(hashedAsset(request));
});

function idShaped(value) {
  return typeof value === 'string' && ID_SHAPED.test(value);
}

function notificationUrl(payload) {
  if (!idShaped(payload.id)) return '/mail';
  const folder = idShaped(payload.folderId) ? payload.folderId : 'inbox';
  const user = idShaped(payload.userId) ? `?user=${payload.userId}` : '';
  return `/mail/${folder}/${payload.id}${user}`;
}

function readPayload(data) {
  if (!data) return {};
  try {
    const parsed = data.json();
    return parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed) ? parsed : {};
  } catch {
    return { title: 'Quorvelle', body: data.text() };
  }
}

self.addEventListener('push', (event) => {
  const payload = readPayload(event.data);
  const title = typeof payload.title === 'string' && payload.title !== '' ? payload.title : 'Quorvelle';
  event.waitUntil(
    self.registration.showNotification(title, {
      body: typeof payload.body === 'string' ? payload.body : '',
      icon: `/apple-touch-icon.png${VERSION_TAG}`,
      badge: `/notification-badge.png${VERSION_TAG}`,
      // A later notification for the same message replaces the earlier one.
      tag: idShaped(payload.id) ? payload.id : 'quorvelle',
      data: { url: notificationUrl(payload) },
    }),
  );
});

/** Checked again on the way out: notification data is not trusted to stay a mail path. */
function safeNotificationUrl(value) {
  try {
    const url = new URL(typeof value === 'string' ? value : '/mail', self.location.origin);
    if (url.origin === self.location.origin && MAIL_TARGET.test(url.pathname)) return url.pathname + url.search;
  } catch {
    // falls through to the plain mail view
  }
  return '/mail';
}

/** Offers the link to a running page; true when it took it in time. */
function deliverToClient(client, url) {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    const timer = setTimeout(() => resolve(false), ANSWER_WAIT_MS);
    channel.port1.onmessage = (message) => {
      if (message.data !== 'accepted') return;
      clearTimeout(timer);
      resolve(true);
    };
    client.postMessage({ type: OPEN_LINK_MESSAGE, url }, [channel.port2]);
  });
}

async function openTarget(target) {
  const pages = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
  const page = pages.find((client) => client.focused) ?? pages[0];
  if (!page) {
    await self.clients.openWindow(target);
    return;
  }
  await page.focus().catch(() => undefined);
  // A page that routes the link keeps an open draft; one that does not answer is navigated.
  if (!(await deliverToClient(page, target))) await page.navigate(target).catch(() => undefined);
}

self.addEventListener('notificationclick', (event) => {
  event.notification.close();
  event.waitUntil(openTarget(safeNotificationUrl(event.notification.data && event.notification.data.url)));
});
