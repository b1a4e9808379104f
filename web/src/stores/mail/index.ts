// The `mail` store: the signed-in user's mailboxes, folders, the list of the
// current view and the open message, with an offline copy in IndexedDB.
// Each concern lives in its own module; this one composes them over one state.
import { defineStore } from 'pinia';
import { watch } from 'vue';
import { api, type Message, type MessageAction, type Folder } from '@/api';
import { useAuthStore } from '@/stores/auth';
import { useUiStore } from '@/stores/ui';
import { act } from './actions';
import { createOfflineCache, type OfflineCache } from './cache';
import { createMailContext, exchanged, findMessage as findIn, folderRole as roleOf, heldInMemory, listCacheKey } from './context';
import { applyEvent, applyEvents, replaceFolders, type MailLiveEvent } from './live';
import { heldParts } from './parts';
import { readAll } from './readState';
import type { Selection } from './selection';
import { askAhead, loadAccounts, loadFull, loadMore, open, reload, reset, select, setSearch, setUnreadOnly } from './views';
import { START_PATHS } from '@/app/startRows';

export { selectionKey, ALL_INBOXES, type Selection, type UnifiedRole } from './selection';
export { createOfflineCache, type OfflineCache } from './cache';
export { REMOVING_ACTIONS } from './actions';
export type { MailLiveEvent } from './live';
export type { HeldParts } from './parts';
export { SESSION_CHANGED } from './views';

/** The one offline cache of the page; the database opens on the first operation. */
export const offlineCache: OfflineCache = createOfflineCache();

export const useMailStore = defineStore('mail', () => {
  const auth = useAuthStore();
  const ui = useUiStore();
  const ctx = createMailContext(offlineCache, () => auth.settings.threads);
  const notify = (text: string) => ui.toast(text, 'error');
  // With a stored session the first loads will want the stored mailboxes and
  // the first view's rows: reading them starts now, while the session is
  // restored and the mail page loads, instead of after.
  if (api.token !== null) {
    offlineCache.readAhead(['accounts', 'folders', listCacheKey(ctx)]);
    // A start on the mail page asks the service for them at once too, as soon as
    // the stored session has given the user's settings (the list's query has them).
    if (typeof location !== 'undefined' && START_PATHS.includes(location.pathname)) {
      if (auth.ready) askAhead(ctx);
      else {
        const stop = watch(
          () => auth.ready,
          (ready) => {
            if (!ready) return;
            stop();
            if (api.token !== null) askAhead(ctx);
          },
          { flush: 'sync' },
        );
      }
    }
  }

  ctx.ops.loadAccounts = () => loadAccounts(ctx);
  ctx.ops.reload = () => reload(ctx);
  ctx.ops.open = (id) => open(ctx, id, notify);
  ctx.ops.act = (ids, action, folderId) => act(ctx, ids, action, folderId);

  // The browser's own view of the network, for the whole life of the store.
  if (typeof window !== 'undefined') {
    window.addEventListener('online', () => exchanged(ctx, 'network', true));
    window.addEventListener('offline', () => exchanged(ctx, 'network', false));
    // Rows still due are written before the page may be closed or frozen.
    window.addEventListener('pagehide', () => void ctx.priv.listWrites.flush());
  }
  if (typeof document !== 'undefined') {
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'hidden') void ctx.priv.listWrites.flush();
    });
  }

  return {
    ...ctx.state,
    ...ctx.derived,
    loadAccounts: ctx.ops.loadAccounts,
    reload: ctx.ops.reload,
    loadMore: () => loadMore(ctx),
    select: (selection: Selection) => select(ctx, selection),
    setUnreadOnly: (value: boolean) => setUnreadOnly(ctx, value),
    setSearch: (text: string) => setSearch(ctx, text),
    open: ctx.ops.open,
    loadFull: (id: string): Promise<Message> => loadFull(ctx, id),
    heldParts: (message: Message) => heldParts(ctx, message),
    findMessage: (id: string) => findIn(ctx, id),
    reset: () => reset(ctx),
    act: (ids: string[], action: MessageAction, folderId?: string) => ctx.ops.act(ids, action, folderId),
    readAll: () => readAll(ctx),
    applyEvent: (event: MailLiveEvent) => applyEvent(ctx, event),
    applyEvents: (events: readonly MailLiveEvent[]) => applyEvents(ctx, events),
    folderRole: (folderId: string) => roleOf(ctx, folderId),
    replaceFolders: (accountId: string, folders: Folder[]) => replaceFolders(ctx, accountId, folders),
    heldInMemory: () => heldInMemory(ctx),
  };
});

export type MailStore = ReturnType<typeof useMailStore>;
