// Which actions a mailbox offers in the settings, from its sync state alone.
import type { Account, OAuthProvider } from '@/api';

export type SyncButton = 'resume' | 'sync' | null;
export type CredentialAction = 'reauth' | 'password' | null;

/** Resume after an inactivity pause, nothing while the administrator paused it, else Sync now. */
export function syncButtonOf(account: Pick<Account, 'pausedReason' | 'syncStatus'>): SyncButton {
  if (account.pausedReason === 'inactive') return 'resume';
  if (account.syncStatus === 'paused') return null;
  return 'sync';
}

/** What mends a failing mailbox: a provider sign-in for OAuth mailboxes, else a new password. */
export function credentialActionOf(account: Pick<Account, 'syncStatus' | 'authType'>): CredentialAction {
  if (account.syncStatus !== 'error') return null;
  return account.authType === 'oauth2' ? 'reauth' : 'password';
}

/** Outlook signs in with Microsoft; every other provider, an empty one included, with Google. */
export function reauthProviderOf(provider: string): OAuthProvider {
  return provider === 'outlook' ? 'microsoft' : 'google';
}

/** The provider's name in "Sign in again with {provider}". */
export function reauthProviderLabel(provider: string): string {
  return reauthProviderOf(provider) === 'microsoft' ? 'Microsoft' : 'Google';
}

export interface MailboxColor {
  name: string;
  value: string;
}

/** The swatches in their order; the empty value stands for no colour. */
export const MAILBOX_COLORS: readonly MailboxColor[] = [
  { name: 'default', value: '' },
  { name: 'red', value: 'oklch(0.62 0.19 25)' },
  { name: 'orange', value: 'oklch(0.7 0.17 60)' },
  { name: 'green', value: 'oklch(0.72 0.16 130)' },
  { name: 'teal', value: 'oklch(0.65 0.14 200)' },
  { name: 'blue', value: 'oklch(0.58 0.2 262)' },
  { name: 'purple', value: 'oklch(0.6 0.2 310)' },
];

/** The device mark: a phone for the mobile platforms, a globe for browsers, a computer otherwise. */
export function deviceKindOf(platform: string): 'phone' | 'web' | 'desktop' {
  if (platform === 'ios' || platform === 'android') return 'phone';
  if (platform === 'web') return 'web';
  return 'desktop';
}
