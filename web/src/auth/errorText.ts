// Failures of the sign-in pages and the add-mailbox form turned into the one
// line the user reads: the catalog's text for a service code where it has one.
import { ApiError } from '@/api';
import { t } from '@/i18n';
import { errorText } from '@/lib/errors';

/** The catalog text of `key`, or undefined when the catalog has none (t answers the key itself). */
function catalogText(key: string, params?: Readonly<Record<string, string>>): string | undefined {
  const text = t(key, params);
  return text === key ? undefined : text;
}

/** Sign-in, sign-up, the reset request and the reset form: the code's text, else the service's message. */
export function authErrorText(error: unknown): string {
  if (error instanceof ApiError) return catalogText(`auth.errors.${error.code}`) ?? error.message;
  return errorText(error);
}

/** The code page: the code's text, else (also for failures that are no service error) the network text. */
export function codePageErrorText(error: unknown): string {
  const known = error instanceof ApiError ? catalogText(`auth.errors.${error.code}`) : undefined;
  return known ?? t('auth.errors.network');
}

/** Mailbox detection and creation: the code's text with the service's message as `{detail}`, else the message. */
export function addAccountErrorText(error: unknown): string {
  if (error instanceof ApiError) {
    return catalogText(`addAccount.errors.${error.code}`, { detail: error.message }) ?? error.message;
  }
  return errorText(error);
}
