// The mail page's live updates: the socket follows the signed-in user, its
// events go to the mail store, and new mail may raise a notification.
import { onUnmounted, watch } from 'vue';
import { api, authApi } from '@/api';
import { useAuthStore } from '@/stores/auth';
import { receivedSettings } from '@/stores/settings';
import { useMailStore, type MailLiveEvent } from '@/stores/mail';
import { createEventBatch } from '@/live/eventBatch';
import { createLiveClient, type LiveEventOf, type LiveHandlers } from '@/live/liveClient';
import { newMailNotice } from '@/live/newMail';
import { showLinkNotification } from '@/live/notify';

export function useLiveUpdates(): void {
  const auth = useAuthStore();
  const mail = useMailStore();

  /** One decision for the new mail of a batch: the newest message due a notification has it. */
  function notifyNewMail(events: readonly LiveEventOf<'message.new'>[]): void {
    if (events.length === 0) return;
    const context = {
      settings: auth.settings,
      hidden: document.visibilityState === 'hidden',
      focused: document.hasFocus(),
      selectedId: mail.selectedId,
      userId: auth.user?.id ?? null,
    };
    for (let i = events.length - 1; i >= 0; i -= 1) {
      const notice = newMailNotice(events[i]!.data, context);
      if (notice === null) continue;
      // Started without waiting; a notification that cannot be shown is dropped.
      void showLinkNotification(notice.title, notice.body, notice.path).catch(() => undefined);
      return;
    }
  }

  // Mail events that arrive together go to the store as one batch, then the
  // batch's new mail has its one notification decision.
  const batch = createEventBatch<MailLiveEvent>((events) => {
    if (events.length === 1) mail.applyEvent(events[0]!);
    else mail.applyEvents(events);
    notifyNewMail(events.filter((event): event is LiveEventOf<'message.new'> => event.type === 'message.new'));
  });

  async function reloadAll(): Promise<void> {
    await mail.loadAccounts();
    await mail.reload();
  }

  const toStore = (event: MailLiveEvent) => batch.push(event);

  // Every event type the service sends, and where it goes.
  const handlers: LiveHandlers = {
    // The first ready only marks the socket ready; after a reconnection,
    // accounts and folders, then the list, catch up on what was missed.
    ready: (_event, reconnected) => {
      batch.flush();
      if (reconnected) void reloadAll().catch(() => undefined);
    },
    // A malformed value never reaches the settings in effect (a number as the
    // page language); the keys that are well formed still apply.
    'settings.updated': (event) => {
      batch.flush();
      auth.applySettings(receivedSettings(event.data));
    },
    'account.updated': toStore,
    'folders.updated': toStore,
    'folder.updated': toStore,
    'message.new': toStore,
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
      if (id === null || (previous !== undefined && previous !== null && previous !== id)) {
        // What the previous user's socket delivered is theirs: it never reaches the next one's page.
        batch.clear();
        client.disconnect();
      }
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
    batch.clear();
    client.stop();
    window.removeEventListener('online', onOnline);
    document.removeEventListener('visibilitychange', onVisibility);
  });
}
