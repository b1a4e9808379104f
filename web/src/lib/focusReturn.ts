/**
 * Where the focus goes back to when a dialog, the search row or another
 * passing surface closes: the element that had it when the surface opened; when
 * that one is gone (a menu item, a row scrolled away), the button of the menu it
 * sat in; when that is gone too, whatever the surface around it would return to.
 * Without this the focus falls to <body> and the next Tab starts from the top.
 */
export interface FocusReturn {
  /** Focuses the first target that still stands; false when none does. */
  restore(): boolean;
}

export interface CaptureOptions {
  /** Asked last, when neither the opener nor its menu's button is left. */
  fallback?: () => HTMLElement | null | undefined;
}

// Each open dialog panel and the return it was opened with, so that a dialog
// opened from inside another one falls back to where that one came from.
const panels = new WeakMap<Element, FocusReturn>();

const PANEL = '[role="dialog"], [role="alertdialog"]';

// The last resort when every target of a return is gone (the row a dialog was
// opened from was just moved away): the page's own resting place for the focus.
let home: (() => HTMLElement | null | undefined) | null = null;

/** Sets where a return goes when nothing it remembered stands; answers the release. */
export function setFocusHome(find: () => HTMLElement | null | undefined): () => void {
  home = find;
  return () => {
    if (home === find) home = null;
  };
}

function activeElement(): HTMLElement | null {
  const active = document.activeElement;
  return active instanceof HTMLElement && active !== document.body ? active : null;
}

/** The button that opened the menu an element sits in. */
function menuTriggerOf(element: HTMLElement): HTMLElement | null {
  const menu = element.closest('[role="menu"]');
  if (menu === null) return null;
  // The menu names its button for as long as it is shown; the button names the
  // menu only while it is open, which a chosen item may already have ended.
  const labelledBy = menu.getAttribute('aria-labelledby');
  const named = labelledBy === null || labelledBy === '' ? null : document.getElementById(labelledBy);
  if (named instanceof HTMLElement) return named;
  if (menu.id === '') return null;
  const controlling = document.querySelector(`[aria-controls="${CSS.escape(menu.id)}"]`);
  return controlling instanceof HTMLElement ? controlling : null;
}

/** Whether an element can take the focus now: in the page, shown, not disabled or inert. */
export function canTakeFocus(element: HTMLElement | null | undefined): element is HTMLElement {
  if (element === null || element === undefined || !element.isConnected) return false;
  if (element.closest('[inert], [data-focus-scope-unmounting]') !== null) return false;
  if ((element as HTMLButtonElement).disabled === true) return false;
  return element.getClientRects().length > 0;
}

function focusOn(element: HTMLElement): boolean {
  element.focus({ preventScroll: true });
  return document.activeElement === element;
}

/** Remembers where the focus is now, to come back to it later. */
export function captureFocusReturn(options: CaptureOptions = {}): FocusReturn {
  const opener = activeElement();
  // Read now: the menu's button names the menu only while it is open.
  const trigger = opener === null ? null : menuTriggerOf(opener);
  const panel = opener?.closest(PANEL);
  const outer = panel === null || panel === undefined ? undefined : panels.get(panel);
  return {
    restore() {
      for (const target of [opener, trigger, options.fallback?.()]) {
        if (canTakeFocus(target) && focusOn(target)) return true;
      }
      if (outer?.restore() === true) return true;
      const rest = home?.();
      return canTakeFocus(rest) && focusOn(rest);
    },
  };
}

/** Whether the focus is lost: on <body>, nowhere, or inside a surface that is going away. */
export function focusIsLost(leaving?: Element | null): boolean {
  const active = document.activeElement;
  if (active === null || active === document.body || !active.isConnected) return true;
  return leaving !== null && leaving !== undefined && leaving.contains(active);
}

/** Registers the return of an open dialog panel (see captureFocusReturn's fallback). */
export function registerPanel(panel: Element, focusReturn: FocusReturn): void {
  panels.set(panel, focusReturn);
}

export function forgetPanel(panel: Element): void {
  panels.delete(panel);
}
