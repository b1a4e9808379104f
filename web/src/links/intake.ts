// The one intake for links from outside: the shell's opened links and the
// link the program started with, notification clicks, wrapper hand-overs,
// links in messages. Each goes through the link grammar; accepted ones are
// routed strictly one after another, in the order they arrived.
import type { Router } from 'vue-router';
import { api } from '@/api';
import { normalizeAppLink } from '@/lib/appLinks';
import { isDesktopShell, isShell } from '@/platform';
import { getCurrent, onOpenUrl } from '@/shell/deepLink';
import { onNotificationOpen, showMainWindow, takeNotificationLink } from '@/shell/desktop';

export const OPEN_LINK_MESSAGE = 'quorvelle:open-link';

type LinkHandler = (link: unknown) => void;

interface AndroidBridge {
  takePendingLink?: () => string | null | undefined;
  getPushToken?: () => string | null | undefined;
}

declare global {
  interface Window {
    __quorvelleOpenLink?: LinkHandler;
    __quorvellePendingLink?: unknown;
    QuorvelleAndroid?: AndroidBridge;
  }
}

let handler: LinkHandler | null = null;

function linkBase(): string {
  return api.server || window.location.origin;
}

/** The in-application route of `link` against the current server, or null. */
export function normalizeIncoming(link: unknown): string | null {
  return normalizeAppLink(link, linkBase());
}

function createHandler(router: Router): LinkHandler {
  let chain: Promise<void> = Promise.resolve();
  return (link) => {
    const route = normalizeIncoming(link);
    if (route === null) {
      // The link itself may carry a reset token: it stays out of the log.
      console.info('App link rejected');
      return;
    }
    chain = chain
      .then(async () => {
        // Links that come before the first navigation wait for it (and so for the session restore).
        await router.isReady();
        if (isDesktopShell) {
          // A window that cannot be raised still gets the link.
          await showMainWindow().catch(() => undefined);
        }
        // A route that needs sign-in goes to the sign-in page with this route as `next`.
        await router.push(route);
      })
      .catch(() => {
        // A refused navigation drops this link only; later ones still run.
      });
  };
}

function listenToServiceWorker(hand: LinkHandler): void {
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker.addEventListener('message', (event: MessageEvent) => {
    const data: unknown = event.data;
    if (data === null || typeof data !== 'object') return;
    const { type, url } = data as { type?: unknown; url?: unknown };
    if (type !== OPEN_LINK_MESSAGE || normalizeIncoming(url) === null) return;
    event.ports[0]?.postMessage('accepted');
    hand(url);
  });
}

async function listenToShell(hand: LinkHandler): Promise<void> {
  let eventCame = false;
  await onOpenUrl((links) => {
    eventCame = true;
    for (const link of links) hand(link);
    // The shell also keeps a handed-over link for a page that starts later;
    // this page has it now, so it is taken, or the next page (a reload at
    // sign-out) would route it again for whoever signs in next.
    getCurrent().catch(() => undefined);
  });
  const started = await getCurrent();
  // A launch handed over meanwhile is newer than the link we started with.
  if (!eventCame) for (const link of started ?? []) hand(link);

  const takeNotification = async () => {
    const link = await takeNotificationLink();
    if (link !== null) hand(link);
  };
  await onNotificationOpen(() => {
    takeNotification().catch(() => undefined);
  });
  await takeNotification();
}

/** Installs the intake; resolves when it is installed. */
export async function initAppLinks(router: Router): Promise<void> {
  const hand = createHandler(router);
  handler = hand;
  window.__quorvelleOpenLink = hand;

  const androidLink = window.QuorvelleAndroid?.takePendingLink?.();
  if (androidLink) hand(androidLink);
  if (window.__quorvellePendingLink !== undefined) {
    const pending = window.__quorvellePendingLink;
    delete window.__quorvellePendingLink;
    hand(pending);
  }

  if (!isShell) listenToServiceWorker(hand);
  else await listenToShell(hand);
}

/** Routes the link inside the application when it is one of ours and the intake runs; false otherwise. */
export function openAppLink(link: unknown): boolean {
  if (handler === null || normalizeIncoming(link) === null) return false;
  handler(link);
  return true;
}
