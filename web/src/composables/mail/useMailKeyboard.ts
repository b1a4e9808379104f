// The mail page's keyboard shortcuts: `keys.ts` says which command a key press
// is; this carries it out on the page's selection, list and reader.
import { onBeforeUnmount, onMounted, type Ref } from 'vue';
import type { ComposeMode, MessageAction } from '@/api';
import { DialogHeldKeys, insideDialog, mailKeyCommand } from '@/mail/keys';
import { neighbourRow } from '@/mail/selection';
import type { MailActions } from '@/composables/mail/useMailActions';
import type { MailRouteSync } from '@/composables/mail/useMailRouteSync';
import { useMailStore } from '@/stores/mail';
import { useUiStore } from '@/stores/ui';

export interface MailKeyboardTargets {
  actions: MailActions;
  routeSync: MailRouteSync;
  windowDialogOpen: Readonly<Ref<boolean>>;
  overlayOpen: Readonly<Ref<boolean>>;
  /** Escape with a message open goes back to its view only on a phone. */
  phone: Readonly<Ref<boolean>>;
  openSearch(): void;
  reply(mode: ComposeMode): void;
}

export function useMailKeyboard(targets: MailKeyboardTargets): void {
  const mail = useMailStore();
  const ui = useUiStore();
  const { actions, windowDialogOpen, overlayOpen } = targets;
  const dialogKeys = new DialogHeldKeys();

  function onKeydown(event: KeyboardEvent): void {
    const dialogHasKeys =
      windowDialogOpen.value || overlayOpen.value || insideDialog(event.target) || insideDialog(document.activeElement);
    const heldFromDialog = dialogKeys.down(event.code, dialogHasKeys);
    const command = mailKeyCommand(event, {
      windowDialogOpen: windowDialogOpen.value,
      overlayOpen: overlayOpen.value,
      focused: document.activeElement,
    });
    // The search shortcut works everywhere; nothing else acts on a key a dialog had.
    if (command === null || (heldFromDialog && command.kind !== 'search')) return;
    switch (command.kind) {
      case 'search':
        event.preventDefault();
        targets.openSearch();
        return;
      case 'selectAll':
        event.preventDefault();
        actions.selectAll();
        return;
      case 'markRead':
        event.preventDefault();
        void actions.markRead();
        return;
      case 'next':
      case 'previous': {
        event.preventDefault();
        const id = neighbourRow(actions.rowIds.value, mail.selectedId, command.kind === 'next' ? 1 : -1);
        if (id !== null) actions.onSelect(id);
        return;
      }
      case 'archive':
      case 'trash':
      case 'toggleFlag':
      case 'toggleRead': {
        const ids = actions.targets();
        if (ids.length === 0) return;
        event.preventDefault();
        const first = mail.items.find((row) => row.id === ids[0]);
        const action: MessageAction =
          command.kind === 'toggleFlag'
            ? first?.flagged
              ? 'unflag'
              : 'flag'
            : command.kind === 'toggleRead'
              ? first?.seen
                ? 'unread'
                : 'read'
              : command.kind;
        void actions.actOnTargets(action, ids);
        return;
      }
      case 'reply':
        if (mail.openMessage === null) return;
        event.preventDefault();
        targets.reply(command.mode);
        return;
      case 'compose':
        event.preventDefault();
        ui.compose();
        return;
      case 'move': {
        const ids = actions.targets();
        if (ids.length === 0) return;
        event.preventDefault();
        actions.requestMove(ids);
        return;
      }
      case 'escape':
        if (actions.selectedIds.value.size > 0) actions.clearSelection();
        else if (targets.phone.value && mail.selectedId !== null) targets.routeSync.backToView();
        return;
    }
  }

  function onKeyup(event: KeyboardEvent): void {
    dialogKeys.up(event.code);
  }

  function onWindowBlur(): void {
    dialogKeys.clear();
  }

  onMounted(() => {
    window.addEventListener('keydown', onKeydown);
    window.addEventListener('keyup', onKeyup);
    window.addEventListener('blur', onWindowBlur);
  });

  onBeforeUnmount(() => {
    window.removeEventListener('keydown', onKeydown);
    window.removeEventListener('keyup', onKeyup);
    window.removeEventListener('blur', onWindowBlur);
  });
}
