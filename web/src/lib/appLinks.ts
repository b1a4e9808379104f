// The one grammar for links that reach the application from outside: each
// either becomes an allowed in-application route or is rejected. Pure functions.
import { SETTINGS_TABS } from '@/router/routes';

const MAX_LINK_LENGTH = 32_768;
// eslint-disable-next-line no-control-regex -- control characters are what it refuses
const FORBIDDEN_CHARACTERS = /[\u0000-\u001f\\]/;
const MAIL_SEGMENT = /^[a-zA-Z0-9_-]{1,128}$/;
const EMAIL_TOKEN = /^[a-zA-Z0-9_-]{20,512}$/;
const SETTINGS_TAB_NAMES: ReadonlySet<string> = new Set(SETTINGS_TABS);
const COMPOSE_FIELDS = ['to', 'cc', 'bcc', 'subject', 'body'] as const;
const QUERYLESS_ROUTES: ReadonlySet<string> = new Set(['/auth', '/confirm-email', '/oauth/complete']);
const NEXT_TARGET = /^\/(mail|compose|settings|oauth\/complete)(?:[/?]|$)/;
const SCHEME_PREFIX = 'quorvelle://';

type Query = [name: string, value: string][];

/** Path and kept query, written in form encoding (a space as "+"). */
function buildRoute(path: string, query: Query): string {
  const search = new URLSearchParams(query).toString();
  return search === '' ? path : `${path}?${search}`;
}

/** The route the table accepts for a path and query, or null. */
function acceptRoute(rawPath: string, params: URLSearchParams): string | null {
  let path = rawPath.endsWith('/') ? rawPath.slice(0, -1) : rawPath;
  if (path === '') path = '/mail';

  if (path === '/mail' || path.startsWith('/mail/')) {
    const segments = path.split('/').slice(2);
    if (segments.length > 2 || !segments.every((segment) => MAIL_SEGMENT.test(segment))) return null;
    const user = params.get('user');
    return buildRoute(path, user !== null && MAIL_SEGMENT.test(user) ? [['user', user]] : []);
  }
  if (path === '/reset' || path === '/verify') {
    const token = params.get('token');
    return token !== null && EMAIL_TOKEN.test(token) ? buildRoute(path, [['token', token]]) : null;
  }
  if (path === '/compose') {
    const kept: Query = [];
    for (const name of COMPOSE_FIELDS) {
      const value = params.get(name);
      if (value !== null) kept.push([name, value]);
    }
    return buildRoute(path, kept);
  }
  if (path === '/settings') return '/settings/general';
  if (path.startsWith('/settings/')) {
    const tab = path.slice('/settings/'.length);
    return SETTINGS_TAB_NAMES.has(tab) ? path : null;
  }
  return QUERYLESS_ROUTES.has(path) ? path : null;
}

/**
 * The query of a mailto: link, decoded as RFC 6068 has it: "+" stays a plus
 * and a malformed escape throws (which rejects the link).
 */
function mailtoParams(search: string): Map<string, string> {
  const params = new Map<string, string>();
  for (const pair of search.replace(/^\?/, '').split('&')) {
    if (pair === '') continue;
    const separator = pair.indexOf('=');
    const name = decodeURIComponent(separator < 0 ? pair : pair.slice(0, separator));
    const value = separator < 0 ? '' : decodeURIComponent(pair.slice(separator + 1));
    if (!params.has(name)) params.set(name, value);
  }
  return params;
}

function composeFromMailto(url: URL): string {
  const params = mailtoParams(url.search);
  const recipients = [decodeURIComponent(url.pathname), params.get('to') ?? ''].filter((part) => part !== '');
  const kept: Query = [];
  if (recipients.length > 0) kept.push(['to', recipients.join(',')]);
  for (const name of COMPOSE_FIELDS.slice(1)) {
    const value = params.get(name);
    if (value !== undefined) kept.push([name, value]);
  }
  return buildRoute('/compose', kept);
}

/**
 * A fragment "/#/rest" normalises exactly as "/rest" does (same origin, path
 * "/", fragment "#/rest"), so such layers are peeled here in one pass instead
 * of parsing the whole link again for each of them.
 */
function peelHashLayers(fragment: string): string {
  let start = 0;
  while (fragment.startsWith('/#/', start)) start += 2;
  return fragment.slice(start);
}

function normalize(link: unknown, base: string): string | null {
  if (typeof link !== 'string' || link.length > MAX_LINK_LENGTH || FORBIDDEN_CHARACTERS.test(link)) return null;
  const baseUrl = new URL(base === '' ? __QUORVELLE_DEFAULT_SERVER__ : base);
  const url = new URL(link, baseUrl);
  if (url.username !== '' || url.password !== '') return null;

  switch (url.protocol) {
    case 'quorvelle:':
      if (url.port !== '') return null;
      return acceptRoute(url.host === '' ? url.pathname : `/${url.host}${url.pathname}`, url.searchParams);
    case 'mailto:':
      return composeFromMailto(url);
    case 'https:':
    case 'http:':
      if (url.origin !== baseUrl.origin) return null;
      // Hash-routed pages carry their route in the fragment.
      if (url.hash.startsWith('#/')) return normalize(peelHashLayers(url.hash.slice(1)), base);
      return acceptRoute(url.pathname, url.searchParams);
    default:
      return null;
  }
}

/**
 * The in-application route a link stands for, or null when it is not one we
 * accept. `base` is the server the link's relative forms resolve against; it
 * defaults to the service's default server.
 */
export function normalizeAppLink(link: unknown, base: string = __QUORVELLE_DEFAULT_SERVER__): string | null {
  try {
    return normalize(link, base);
  } catch {
    // Unparsable links, bad escapes and anything else unexpected reject.
    return null;
  }
}

/** Where to go after sign-in: an allowed route from `next`, else the mail view. */
export function safeNextPath(value: unknown): string {
  if (typeof value !== 'string' || !value.startsWith('/') || value.startsWith('//')) return '/mail';
  const route = normalizeAppLink(value);
  return route !== null && NEXT_TARGET.test(route) ? route : '/mail';
}

/** A message as its link needs it. */
export interface LinkedMessage {
  id: string;
  folderId?: string | null;
}

/** The in-application path of one message, optionally naming the user it was made for. */
export function messageLink(message: LinkedMessage, userId?: string | null): string {
  const folder = message.folderId && MAIL_SEGMENT.test(message.folderId) ? message.folderId : 'inbox';
  const path = `/mail/${folder}/${encodeURIComponent(message.id)}`;
  return userId === undefined || userId === null ? path : `${path}?user=${encodeURIComponent(userId)}`;
}

/** The application-scheme link that opens an in-application path. */
export function toSchemeLink(path: string): string {
  return SCHEME_PREFIX + (path.startsWith('/') ? path.slice(1) : path);
}
