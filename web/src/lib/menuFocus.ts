/**
 * For a menu's close-auto-focus: when the chosen item opened a dialog that already
 * holds the focus, the menu leaves the focus there instead of handing it back to
 * its button. Handing it back pulls it out of the dialog for a moment (the dialog
 * pulls it in again, selecting its field), and whatever the user typed meanwhile
 * was lost.
 */
export function keepFocusInOpenedDialog(event: Event): void {
  if (dialogHoldsFocus()) event.preventDefault();
}

/** Whether the focus is inside an open dialog. */
export function dialogHoldsFocus(): boolean {
  const active = document.activeElement;
  return active !== null && active.closest('[role="dialog"], [role="alertdialog"]') !== null;
}
