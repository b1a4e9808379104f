// The mail page's live updates: the socket follows the signed-in user, its
// events go to the mail store, and new mail may raise a notification.
import { onUnmounted, watch } from 'vue';
import { api, type LiveEvent } from '@/api';
import { useAuthStore } from '@/stores/auth';
import { receivedSettings } from '@/stores/settings';
import { useMailStore } from '@/stores/mail';
import { createLiveClient, type LiveFrame } from './liveClient';
import { newMailNotice } from './newMail';
import { showLinkNotification } from './notify';

export function useLiveUpdates(): void {
  const auth = useAuthStore();
  const mail = useMailStore();

  function notifyNewMail(frame: LiveFrame): void {
    const notice = newMailNotice(frame.data, {
      settings: auth.settings,
      hidden: document.visibilityState === 'hidden',
      focused: document.hasFocus(),
      selectedId: mail.selectedId,
      userId: auth.user?.id ?? null,
    });
    // Started without waiting; a notification that cannot be shown is dropped.
    if (notice) void showLinkNotification(notice.title, notice.body, notice.path).catch(() => undefined);
  }

  const client = createLiveClient({
    token: () => api.token,
    url: () => api.wsUrl(),
    openSocket: (url) => new WebSocket(url),
    // A malformed value never reaches the settings in effect (a number as the
    // page language); the keys that are well formed still apply.
    applySettings: (data) => auth.applySettings(receivedSettings(data)),
    handleFrame: (frame) => {
      // The store ignores a type it does not know; its data is the service's to shape.
      mail.applyEvent(frame as LiveEvent);
      if (frame.type === 'message.new') notifyNewMail(frame);
    },
    reloadAll: async () => {
      await mail.loadAccounts();
      await mail.reload();
    },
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
