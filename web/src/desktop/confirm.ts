// The confirmation question before an action that cannot be undone.
import { brand, isShell } from '@/platform';
import { message } from '@/shell/dialog';
import { t } from '@/i18n';

/** True only when the user chose OK. */
export async function confirmAction(question: string): Promise<boolean> {
  if (!isShell) return window.confirm(question);
  try {
    return (
      (await message(question, { title: brand.name, kind: 'warning', okLabel: 'OK', cancelLabel: t('app.cancel') })) ===
      true
    );
  } catch {
    // A dialog that cannot be shown must never count as consent.
    return false;
  }
}
