// Known mail providers: their domains, servers, set-up notes and folder layouts.
// The service's detection is simulated from the address alone; nothing is looked up.
import type { AutoconfigAnswer, AutoconfigNote, FolderRole, OAuthProvider, ServerRecord } from '../src/api/types';
import { notFound, ServiceError } from './http';

export interface LayoutFolder {
  name: string;
  role: FolderRole;
  selectable?: boolean;
}

export interface FolderLayout {
  delimiter: string;
  folders: LayoutFolder[];
}

const STANDARD: FolderLayout = {
  delimiter: '/',
  folders: [
    { name: 'INBOX', role: 'inbox' },
    { name: 'Sent', role: 'sent' },
    { name: 'Drafts', role: 'drafts' },
    { name: 'Archive', role: 'archive' },
    { name: 'Junk', role: 'junk' },
    { name: 'Trash', role: 'trash' },
  ],
};

const GMAIL: FolderLayout = {
  delimiter: '/',
  folders: [
    { name: 'INBOX', role: 'inbox' },
    { name: '[Gmail]', role: '', selectable: false },
    { name: '[Gmail]/Starred', role: 'flagged' },
    { name: '[Gmail]/Important', role: 'important' },
    { name: '[Gmail]/Sent Mail', role: 'sent' },
    { name: '[Gmail]/Drafts', role: 'drafts' },
    { name: '[Gmail]/All Mail', role: 'all' },
    { name: '[Gmail]/Spam', role: 'junk' },
    { name: '[Gmail]/Trash', role: 'trash' },
  ],
};

const OUTLOOK: FolderLayout = {
  delimiter: '/',
  folders: [
    { name: 'Inbox', role: 'inbox' },
    { name: 'Sent Items', role: 'sent' },
    { name: 'Drafts', role: 'drafts' },
    { name: 'Archive', role: 'archive' },
    { name: 'Junk Email', role: 'junk' },
    { name: 'Deleted Items', role: 'trash' },
  ],
};

const YANDEX: FolderLayout = {
  delimiter: '|',
  folders: [
    { name: 'INBOX', role: 'inbox' },
    { name: 'Sent', role: 'sent' },
    { name: 'Drafts', role: 'drafts' },
    { name: 'Archive', role: 'archive' },
    { name: 'Spam', role: 'junk' },
    { name: 'Trash', role: 'trash' },
  ],
};

/** Dovecot-style servers nest everything below INBOX with a dot. */
export const DOTTED: FolderLayout = {
  delimiter: '.',
  folders: [
    { name: 'INBOX', role: 'inbox' },
    { name: 'INBOX.Sent', role: 'sent' },
    { name: 'INBOX.Drafts', role: 'drafts' },
    { name: 'INBOX.Archive', role: 'archive' },
    { name: 'INBOX.Junk', role: 'junk' },
    { name: 'INBOX.Trash', role: 'trash' },
  ],
};

interface Provider {
  id: string;
  domains: string[];
  imap: [string, number, ServerRecord['security']];
  smtp: [string, number, ServerRecord['security']];
  notes: AutoconfigNote[];
  layout: FolderLayout;
}

const PROVIDERS: Provider[] = [
  {
    id: 'gmail',
    domains: ['gmail.com', 'googlemail.com'],
    imap: ['imap.gmail.com', 993, 'tls'],
    smtp: ['smtp.gmail.com', 465, 'tls'],
    notes: ['app_password_required', 'oauth_recommended'],
    layout: GMAIL,
  },
  {
    id: 'outlook',
    domains: ['outlook.com', 'hotmail.com', 'live.com', 'msn.com'],
    imap: ['outlook.office365.com', 993, 'tls'],
    smtp: ['smtp.office365.com', 587, 'starttls'],
    notes: ['oauth_recommended'],
    layout: OUTLOOK,
  },
  {
    id: 'yahoo',
    domains: ['yahoo.com', 'ymail.com'],
    imap: ['imap.mail.yahoo.com', 993, 'tls'],
    smtp: ['smtp.mail.yahoo.com', 465, 'tls'],
    notes: ['app_password_required'],
    layout: STANDARD,
  },
  {
    id: 'icloud',
    domains: ['icloud.com', 'me.com', 'mac.com'],
    imap: ['imap.mail.me.com', 993, 'tls'],
    smtp: ['smtp.mail.me.com', 587, 'starttls'],
    notes: ['app_password_required'],
    layout: STANDARD,
  },
  {
    id: 'yandex',
    domains: ['yandex.ru', 'yandex.com', 'ya.ru'],
    imap: ['imap.yandex.ru', 993, 'tls'],
    smtp: ['smtp.yandex.ru', 465, 'tls'],
    notes: ['app_password_required'],
    layout: YANDEX,
  },
  {
    id: 'mailru',
    domains: ['mail.ru', 'bk.ru', 'inbox.ru', 'list.ru'],
    imap: ['imap.mail.ru', 993, 'tls'],
    smtp: ['smtp.mail.ru', 465, 'tls'],
    notes: ['app_password_required'],
    layout: STANDARD,
  },
  {
    id: 'fastmail',
    domains: ['fastmail.com', 'fastmail.fm'],
    imap: ['imap.fastmail.com', 993, 'tls'],
    smtp: ['smtp.fastmail.com', 465, 'tls'],
    notes: ['app_password_required'],
    layout: STANDARD,
  },
  {
    id: 'zoho',
    domains: ['zoho.com', 'zohomail.com'],
    imap: ['imap.zoho.com', 993, 'tls'],
    smtp: ['smtp.zoho.com', 465, 'tls'],
    notes: [],
    layout: STANDARD,
  },
  {
    id: 'gmx',
    domains: ['gmx.com', 'gmx.net', 'gmx.de'],
    imap: ['imap.gmx.net', 993, 'tls'],
    smtp: ['mail.gmx.net', 587, 'starttls'],
    notes: [],
    layout: STANDARD,
  },
  {
    id: 'webde',
    domains: ['web.de'],
    imap: ['imap.web.de', 993, 'tls'],
    smtp: ['smtp.web.de', 587, 'starttls'],
    notes: [],
    layout: STANDARD,
  },
  {
    id: 'aol',
    domains: ['aol.com'],
    imap: ['imap.aol.com', 993, 'tls'],
    smtp: ['smtp.aol.com', 465, 'tls'],
    notes: ['app_password_required'],
    layout: STANDARD,
  },
  {
    id: 'rambler',
    domains: ['rambler.ru'],
    imap: ['imap.rambler.ru', 993, 'tls'],
    smtp: ['smtp.rambler.ru', 465, 'tls'],
    notes: [],
    layout: STANDARD,
  },
];

const NO_IMAP_DOMAINS = ['proton.me', 'protonmail.com', 'pm.me'];
const NOTE_ONLY_DOMAINS = ['tuta.com', 'tutanota.com'];
/** Domains treated as reachable custom servers: test and example names. */
const GUESSABLE = /(^|\.)(test|example|localhost|example\.(com|org|net))$/;

export const OAUTH_PROVIDERS: Record<OAuthProvider, { provider: string; domain: string }> = {
  google: { provider: 'gmail', domain: 'gmail.com' },
  microsoft: { provider: 'outlook', domain: 'outlook.com' },
};

function domainOf(email: string): string {
  return email.slice(email.lastIndexOf('@') + 1).toLowerCase();
}

function server([host, port, security]: Provider['imap'], username: string): ServerRecord {
  return { host, port, security, username };
}

export function knownProvider(email: string): Provider | undefined {
  const domain = domainOf(email);
  return PROVIDERS.find((p) => p.domains.includes(domain));
}

export function layoutFor(providerId: string): FolderLayout {
  if (providerId === 'custom' || providerId === '') return DOTTED;
  return PROVIDERS.find((p) => p.id === providerId)?.layout ?? STANDARD;
}

/** The detection answer for an address, or the refusal the service would give. */
export function autoconfigFor(email: string): AutoconfigAnswer {
  const domain = domainOf(email);
  const known = knownProvider(email);
  if (known) {
    return { provider: known.id, imap: server(known.imap, email), smtp: server(known.smtp, email), notes: [...known.notes] };
  }
  if (NO_IMAP_DOMAINS.includes(domain)) {
    throw new ServiceError(422, 'unsupported_provider', `${domain} does not offer IMAP access`);
  }
  const guessed = {
    imap: { host: `imap.${domain}`, port: 993, security: 'tls' as const, username: email },
    smtp: { host: `smtp.${domain}`, port: 587, security: 'starttls' as const, username: email },
  };
  if (NOTE_ONLY_DOMAINS.includes(domain)) return { provider: 'custom', ...guessed, notes: ['unsupported_provider'] };
  if (domain.endsWith('.invalid')) throw notFound(`No mail server found for ${domain}`);
  if (GUESSABLE.test(domain)) return { provider: 'custom', ...guessed, notes: [] };
  throw new ServiceError(422, 'autoconfig_failed', `No settings published for ${domain}`);
}

/**
 * The simulated connection check of a new mailbox: hosts of the reserved ".invalid"
 * domain cannot be reached, and a password containing "wrong" is refused at login.
 */
export function connectionProblem(imap: ServerRecord, password: string): string | null {
  if (imap.host.endsWith('.invalid')) return `Could not connect to ${imap.host}:${imap.port}`;
  if (password.includes('wrong')) return '[AUTHENTICATIONFAILED] Invalid credentials (Failure)';
  return null;
}
