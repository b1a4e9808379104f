// Whether a new message raises a notification, and what it says.
import type { Address, MessageSummary, UserSettings } from '@/api';
import { addressLabel } from '@/composables/useFormat';
import { t } from '@/i18n';
import { messageLink } from '@/lib/appLinks';
import { notifyAllowed } from '@/stores/auth';

export interface NewMailFrameData {
  message: MessageSummary;
  notify: boolean;
}

export interface NewMailContext {
  settings: UserSettings;
  /** The document is hidden. */
  hidden: boolean;
  /** The window has the input focus. */
  focused: boolean;
  selectedId: string | null;
  userId: string | null;
}

export interface NewMailNotice {
  title: string;
  body: string;
  path: string;
}

function isNewMailData(data: unknown): data is NewMailFrameData {
  if (data === null || typeof data !== 'object') return false;
  const message = (data as { message?: unknown }).message;
  return message !== null && typeof message === 'object' && typeof (message as { id?: unknown }).id === 'string';
}

/** The notification for a `message.new` frame's data, or null when none is due. */
export function newMailNotice(data: unknown, context: NewMailContext): NewMailNotice | null {
  if (!isNewMailData(data) || data.notify !== true) return null;
  const { message } = data;
  const from = (message.from ?? {}) as Partial<Address>;
  if (!notifyAllowed(context.settings, from.email ?? '')) return null;
  const looking = !context.hidden && context.focused && context.selectedId === message.id;
  if (looking) return null;
  const fallback = t('notify.newMail');
  return {
    title: addressLabel({ name: from.name ?? '', email: from.email ?? '' }) || fallback,
    body: message.subject || message.snippet || fallback,
    path: messageLink(message, context.userId),
  };
}
