// The route `mail` is the source of truth for the view and the open message:
// this keeps the store in step with it, and it with what the store opened.
import { onMounted, watch } from 'vue';
import { useRoute, useRouter } from 'vue-router';
import { mailRoute, messageFromParam, selectionFromParam } from '@/mail/routeView';
import { afterShown } from '@/mail/shown';
import { useMailStore, type Selection } from '@/stores/mail';
import { useUiStore } from '@/stores/ui';

export interface MailRouteSync {
  /** Opens a view (closing the drawer that chose it). */
  goView(selection: Selection): void;
  /** Opens a message in the current view. */
  goMessage(id: string): void;
  /** Back from the open message to its view. */
  backToView(): void;
  /** The route takes the message the store opened in place of a removed one. */
  followOpen(): void;
  /** Whether the route already names the message the store has open. */
  showsOpen(): boolean;
}

export function useMailRouteSync(): MailRouteSync {
  const mail = useMailStore();
  const ui = useUiStore();
  const route = useRoute();
  const router = useRouter();

  let started = false;
  let leaving = false;

  function applyRoute(): void {
    if (route.name !== 'mail') return;
    mail.select(selectionFromParam(route.params.folder));
    const messageId = messageFromParam(route.params.message);
    if (messageId !== mail.selectedId) void mail.open(messageId);
  }

  function toWelcome(): void {
    if (leaving || route.name !== 'mail') return;
    leaving = true;
    void router.replace({ name: 'welcome', query: { next: route.fullPath } });
  }

  function goView(selection: Selection): void {
    ui.sidebarOpen = false;
    void router.push(mailRoute(selection));
  }

  /**
   * The first message of a view gets its own history entry; going from one open
   * message to the next replaces it, so Back leaves the message for the view and
   * a long reading session does not pile up entries (the web view keeps memory
   * for each of them).
   */
  function goMessage(id: string): void {
    const to = mailRoute(mail.selection, id);
    const first = mail.selectedId === null;
    // The store opens it at once; the address follows once it is on screen (the
    // history's own work would stand in its way), and finds it open.
    void mail.open(id);
    void afterShown(id).then(() => {
      if (mail.selectedId !== id || route.name !== 'mail') return;
      void (first ? router.push(to) : router.replace(to));
    });
  }

  function backToView(): void {
    void router.push(mailRoute(mail.selection));
  }

  function followOpen(): void {
    void router.replace(mailRoute(mail.selection, mail.selectedId));
  }

  function showsOpen(): boolean {
    return messageFromParam(route.params.message) === mail.selectedId;
  }

  watch(() => route.fullPath, () => {
    if (started) applyRoute();
  });

  // A start from the stored mailboxes is done before the service answers; when
  // the service then says there are none (or none remain later), the user
  // belongs on the welcome page all the same.
  watch(
    () => mail.loaded && mail.accounts.length === 0,
    (none) => {
      if (none && started) toWelcome();
    },
  );

  onMounted(async () => {
    if (mail.loaded) {
      started = true;
      if (mail.accounts.length === 0) toWelcome();
      else applyRoute();
      return;
    }
    const accounts = mail.loadAccounts();
    // The list and the open message need only the route: asked for now, they
    // do not wait for the mailboxes nor for the sidebar's first render.
    started = true;
    applyRoute();
    try {
      await accounts;
    } catch {
      // Nothing cached and no service: the list says so; route changes still apply.
      return;
    }
    if (mail.accounts.length === 0) toWelcome();
  });

  return { goView, goMessage, backToView, followOpen, showsOpen };
}
