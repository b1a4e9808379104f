import type { Account, Address, Message } from '@/api';
import { addressLabel, formatDateTime } from '@/composables/useFormat';
import { t } from '@/i18n';
import { escapeHtml, sanitizeHtml, textToHtml } from '@/lib/html';
import type { ComposeRequest } from '@/stores/ui';

/** What the dialog edits, as filled from a compose request. */
export interface ComposeFields {
  accountId: string;
  to: Address[];
  cc: Address[];
  bcc: Address[];
  subject: string;
  body: string;
  /** Whether the Cc and Bcc rows start shown. */
  showCopies: boolean;
}

export interface FillContext {
  accounts: readonly Account[];
  signature: string;
}

const EMPTY_LINE = '<div><br></div>';

export function replySubject(subject: string): string {
  return /^re:/i.test(subject) ? subject : `Re: ${subject}`;
}

/** Both the short and the long forward prefix count as already forwarded. */
export function forwardSubject(subject: string): string {
  return /^fwd?:/i.test(subject) ? subject : `Fwd: ${subject}`;
}

export function signatureBlock(signature: string | undefined): string {
  const text = (signature ?? '').trim();
  return text === '' ? '' : `${EMPTY_LINE}<div>-- </div>${textToHtml(text)}`;
}

/** Addresses as a header line writes them: "Name <address>", else the bare address. */
export function addressText(addresses: readonly Address[]): string {
  return addresses.map((a) => (a.name ? `${a.name} <${a.email}>` : a.email)).join(', ');
}

const copy = (addresses: readonly Address[] | undefined): Address[] =>
  (addresses ?? []).map((a) => ({ name: a.name, email: a.email }));

/**
 * Who a reply goes to: the Reply-To list, else the sender; a reply to all
 * copies the other recipients, without the user and without anyone already in To.
 */
export function replyRecipients(source: Message, all: boolean, ownEmail: string): { to: Address[]; cc: Address[] } {
  const to = copy(source.replyTo.length > 0 ? source.replyTo : [source.from]);
  if (!all) return { to, cc: [] };
  const taken = new Set([ownEmail.toLowerCase(), ...to.map((a) => a.email.toLowerCase())]);
  const cc: Address[] = [];
  for (const address of copy([...source.to, ...source.cc])) {
    const key = address.email.toLowerCase();
    if (taken.has(key)) continue;
    taken.add(key);
    cc.push(address);
  }
  return { to, cc };
}

// The source is cleaned as a document of its own, so its head (title, styles)
// stays out of the quote and its markup cannot close the quote early.
function sourceBody(source: Message): string {
  return source.body.html.trim() !== '' ? sanitizeHtml(source.body.html) : textToHtml(source.body.text);
}

function line(text: string): string {
  return `<div>${escapeHtml(text)}</div>`;
}

export function fillCompose(request: ComposeRequest, context: FillContext): ComposeFields {
  const accountId = request.draft?.accountId || request.accountId || context.accounts[0]?.id || '';
  const ownEmail = (context.accounts.find((a) => a.id === accountId)?.email ?? '').toLowerCase();
  const signature = signatureBlock(context.signature);
  const source = request.replyTo;

  if (request.draft) {
    const draft = request.draft;
    return {
      accountId,
      to: copy(draft.to),
      cc: copy(draft.cc),
      bcc: copy(draft.bcc),
      subject: draft.subject,
      body: draft.html.trim() !== '' ? draft.html : textToHtml(draft.text),
      showCopies: draft.cc.length > 0 || draft.bcc.length > 0,
    };
  }

  if ((request.mode === 'reply' || request.mode === 'replyAll') && source) {
    const { to, cc } = replyRecipients(source, request.mode === 'replyAll', ownEmail);
    const wrote = t('compose.wroteOn', { date: formatDateTime(source.date), name: addressLabel(source.from) });
    return {
      accountId,
      to,
      cc,
      bcc: [],
      subject: replySubject(source.subject),
      body: `${EMPTY_LINE}${signature}${EMPTY_LINE}${line(wrote)}<blockquote>${sourceBody(source)}</blockquote>`,
      showCopies: cc.length > 0,
    };
  }

  if (request.mode === 'forward' && source) {
    const header = [
      `---------- ${t('compose.forwardedMessage')} ----------`,
      `${t('compose.from')}: ${addressText([source.from])}`,
      `${t('compose.to')}: ${addressText(source.to)}`,
      `${t('compose.subject')}: ${source.subject}`,
    ];
    return {
      accountId,
      to: [],
      cc: [],
      bcc: [],
      subject: forwardSubject(source.subject),
      body: `${EMPTY_LINE}${signature}${EMPTY_LINE}${header.map(line).join('')}${EMPTY_LINE}${sourceBody(source)}`,
      showCopies: false,
    };
  }

  const cc = copy(request.cc);
  const bcc = copy(request.bcc);
  return {
    accountId,
    to: copy(request.to),
    cc,
    bcc,
    subject: request.subject ?? '',
    body: (request.text ? textToHtml(request.text) : '') + signature,
    showCopies: cc.length > 0 || bcc.length > 0,
  };
}
