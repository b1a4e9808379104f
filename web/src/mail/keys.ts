// Which command a key press on the mail page stands for, with the guards that
// keep shortcuts out of fields, menus and dialogs. The page carries them out.
import type { ComposeMode } from '@/api';

export type MailKeyCommand =
  | { kind: 'search' }
  | { kind: 'selectAll' }
  | { kind: 'markRead' }
  | { kind: 'next' }
  | { kind: 'previous' }
  | { kind: 'archive' }
  | { kind: 'trash' }
  | { kind: 'toggleFlag' }
  | { kind: 'toggleRead' }
  | { kind: 'reply'; mode: ComposeMode }
  | { kind: 'compose' }
  | { kind: 'move' }
  | { kind: 'escape' };

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  defaultPrevented: boolean;
  target: EventTarget | null;
}

export interface KeyContext {
  /** The compose, settings or add-mailbox dialog is open. */
  windowDialogOpen: boolean;
  /** The move dialog, a prompt or an attachment preview is open. */
  overlayOpen: boolean;
  /** The element that has the focus. */
  focused: Element | null;
}

/** An input, text area, select or editable content. */
export function isField(element: Element | null): boolean {
  if (element === null) return false;
  const tag = element.tagName;
  if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT') return true;
  return element instanceof HTMLElement && element.isContentEditable;
}

function insideMenu(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest('[role="menu"]') !== null;
}

/** Within a dialog, open or still closing: its keys are the dialog's, whatever the stores say. */
export function insideDialog(target: EventTarget | Element | null): boolean {
  return target instanceof Element && target.closest('[role="dialog"], [role="alertdialog"]') !== null;
}

/**
 * Keys that went down inside a dialog stay the dialog's until they are let go:
 * a held or repeating key (Backspace in a field, the Enter that confirmed) must
 * not go on to act on the list once the dialog has closed under it.
 */
export class DialogHeldKeys {
  private readonly held = new Set<string>();

  /** Notes a key going down; true when it belongs to a dialog, now or from before. */
  down(code: string, inDialog: boolean): boolean {
    if (inDialog) this.held.add(code);
    return this.held.has(code);
  }

  up(code: string): void {
    this.held.delete(code);
  }

  /** The window lost the keyboard: no release will come for what is held. */
  clear(): void {
    this.held.clear();
  }
}

const PLAIN_KEYS: Readonly<Record<string, MailKeyCommand>> = {
  ArrowDown: { kind: 'next' },
  j: { kind: 'next' },
  ArrowUp: { kind: 'previous' },
  k: { kind: 'previous' },
  e: { kind: 'archive' },
  '#': { kind: 'trash' },
  Backspace: { kind: 'trash' },
  Delete: { kind: 'trash' },
  s: { kind: 'toggleFlag' },
  u: { kind: 'toggleRead' },
  r: { kind: 'reply', mode: 'reply' },
  a: { kind: 'reply', mode: 'replyAll' },
  f: { kind: 'reply', mode: 'forward' },
  c: { kind: 'compose' },
  m: { kind: 'move' },
  v: { kind: 'move' },
  '/': { kind: 'search' },
  Escape: { kind: 'escape' },
};

/** The command of a key press, or null when the page leaves it alone. */
export function mailKeyCommand(press: KeyPress, context: KeyContext): MailKeyCommand | null {
  if (press.defaultPrevented || insideMenu(press.target)) return null;
  const command = press.ctrlKey || press.metaKey;
  const key = press.key.toLowerCase();
  // The search shortcut works everywhere, also while typing or in a dialog.
  if (command && key === 'k') return { kind: 'search' };
  if (insideDialog(press.target) || insideDialog(context.focused)) return null;
  const inField = isField(context.focused);
  if (command) {
    if (inField || context.windowDialogOpen) return null;
    if (key === 'a') return { kind: 'selectAll' };
    if (key === 'd') return { kind: 'markRead' };
    return null;
  }
  if (inField || context.windowDialogOpen || context.overlayOpen || press.altKey) return null;
  return Object.hasOwn(PLAIN_KEYS, press.key) ? PLAIN_KEYS[press.key]! : null;
}
