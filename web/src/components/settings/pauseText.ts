// The line that says why a mailbox's sync is paused.
import type { PausedReason } from '@/api';
import { t } from '@/i18n';
import { brand } from '@/platform';

export function pauseReasonText(reason: PausedReason | null): string {
  return reason === 'inactive' ? t('paused.inactive', { brand: brand.name }) : t('paused.admin');
}
