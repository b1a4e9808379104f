// The mail page's live updates: the socket follows the signed-in user, its
// events go to the mail store, and new mail may raise a notification.
import { onUnmounted, watch } from 'vue';
import { api, authApi } from '@/api';
import { useAuthStore } from '@/stores/auth';
import { receivedSettings } from '@/stores/settings';
import { useMailStore, type MailLiveEvent } from '@/stores/mail';
import { createLiveClient, type LiveEventOf, type LiveHandlers } from '@/live/liveClient';
import { newMailNotice } from '@/live/newMail';
import { showLinkNotification } from '@/live/notify';

export function useLiveUpdates(): void {
  const auth = useAuthStore();
  const mail = useMailStore();

  function notifyNewMail(event: LiveEventOf<'message.new'>): void {
    const notice = newMailNotice(event.data, {
      settings: auth.settings,
      hidden: document.visibilityState === 'hidden',
      focused: document.hasFocus(),
      selectedId: mail.selectedId,
      userId: auth.user?.id ?? null,
    });
    // Started without waiting; a notification that cannot be shown is dropped.
    if (notice) void showLinkNotification(notice.title, notice.body, notice.path).catch(() => undefined);
  }

  async function reloadAll(): Promise<void> {
    await mail.loadAccounts();
    await mail.reload();
  }

  const toStore = (event: MailLiveEvent) => mail.applyEvent(event);

  // Every event type the service sends, and where it goes.
  const handlers: LiveHandlers = {
    // The first ready only marks the socket ready; after a reconnection,
    // accounts and folders, then the list, catch up on what was missed.
    ready: (_event, reconnected) => {
      if (reconnected) void reloadAll().catch(() => undefined);
    },
    // A malformed value never reaches the settings in effect (a number as the
    // page language); the keys that are well formed still apply.
    'settings.updated': (event) => auth.applySettings(receivedSettings(event.data)),
    'account.updated': toStore,
    'folders.updated': toStore,
    'folder.updated': toStore,
    'message.new': (event) => {
      mail.applyEvent(event);
      notifyNewMail(event);
    },
    'message.updated': toStore,
    'message.flags': toStore,
    'folder.read': toStore,
    'messages.deleted': toStore,
    resync: toStore,
  };

  const client = createLiveClient({
    token: () => api.token,
    url: () => api.wsUrl(),
    openSocket: (url) => new WebSocket(url),
    handlers,
    // A 401 here ends the session as every refused request does (the client's
    // unauthorized event); any other answer leaves the socket to reconnect.
    refused: () => void authApi.me().catch(() => undefined),
  });

  // Another user signing in on the same page starts a socket of their own,
  // so nothing of the previous user's socket is heard afterwards.
  const stopWatching = watch(
    () => auth.user?.id ?? null,
    (id, previous) => {
      if (id === null || (previous !== undefined && previous !== null && previous !== id)) client.disconnect();
      if (id !== null) client.connect();
    },
    { immediate: true },
  );

  const onOnline = () => client.online();
  const onVisibility = () => {
    if (document.visibilityState === 'visible') client.connect();
  };
  window.addEventListener('online', onOnline);
  document.addEventListener('visibilitychange', onVisibility);

  onUnmounted(() => {
    stopWatching();
    client.stop();
    window.removeEventListener('online', onOnline);
    document.removeEventListener('visibilitychange', onVisibility);
  });
}
