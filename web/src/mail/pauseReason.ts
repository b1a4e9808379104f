import type { Account } from '@/api';
import { t } from '@/i18n';
import { brand } from '@/platform';

/** Why a mailbox's sync is paused, in words. */
export function pauseReasonText(account: Pick<Account, 'pausedReason'>): string {
  return account.pausedReason === 'admin' ? t('paused.admin') : t('paused.inactive', { brand: brand.name });
}
