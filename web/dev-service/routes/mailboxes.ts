// Mailboxes the service syncs for a user: detection, adding (with a password or a
// provider's sign-in), settings, credentials, removal and sync.
import type { AutoconfigAnswer, OAuthProvider, ServerRecord } from '../../src/api/types';
import { route, type Route, type ServiceContext } from '../context';
import { firstSyncMail } from '../demo';
import { badRequest, escapeHtml, htmlReply, notFound, ServiceError } from '../http';
import { createLayout, publishAccount, publishFolders, startSync } from '../mutations';
import { autoconfigFor, connectionProblem, knownProvider, layoutFor, OAUTH_PROVIDERS } from '../providers';
import { newToken, tokenDigest } from '../security';
import type { StoredAccount, StoredUser } from '../state';
import { fields, isEmail, serverRecord, text, type Fields } from '../validate';

const FIRST_SYNC_DELAY_MS = 300;
const OAUTH_TTL_MS = 10 * 60_000;
const COLOR_PATTERN = /^(#[0-9a-fA-F]{3,8}|[a-zA-Z]{3,20}|(rgb|hsl)a?\([0-9.,%\s]+\))$/;

function mailboxEmail(body: Fields): string {
  const email = text(body, 'email', { max: 254 }).trim().toLowerCase();
  if (!isEmail(email)) throw new ServiceError(400, 'invalid_email', 'Enter a valid email address');
  return email;
}

function ownAccount(service: ServiceContext, user: StoredUser, id: string): StoredAccount {
  const account = service.state.accounts.get(id);
  if (!account || account.userId !== user.id) throw notFound('Mailbox not found');
  return account;
}

interface MailboxInput {
  email: string;
  displayName: string;
  authType: StoredAccount['authType'];
  provider: string;
  imap: ServerRecord;
  smtp: ServerRecord;
}

/** Adds the mailbox with its provider's folders and starts its first sync. */
export function addMailbox(service: ServiceContext, user: StoredUser, input: MailboxInput): StoredAccount {
  const state = service.state;
  const account: StoredAccount = {
    id: state.nextId('acc'),
    userId: user.id,
    email: input.email,
    displayName: input.displayName,
    senderName: user.displayName,
    color: '',
    syncStatus: 'pending',
    syncError: '',
    pausedReason: null,
    lastSyncedAt: null,
    authType: input.authType,
    provider: input.provider,
    createdAt: state.now(),
    imap: input.imap,
    smtp: input.smtp,
    credentialsRejected: false,
  };
  state.accounts.set(account.id, account);
  createLayout(state, account, layoutFor(account.provider));
  state.logEvent('mailbox.added', user.id, { provider: account.provider, authType: account.authType });
  publishAccount(service, account);
  publishFolders(service, user.id, account.id);
  service.later(FIRST_SYNC_DELAY_MS, () => startSync(service, account, () => firstSyncMail(service.state, account)));
  return account;
}

function alreadyAdded(user: StoredUser, service: ServiceContext, email: string): boolean {
  return service.state.accountsOf(user.id).some((a) => a.email === email);
}

function returnLink(origin: string | undefined): string {
  // The shell's page comes back through the application link; a browser page through its own route.
  if (origin !== undefined && origin.startsWith('http')) return `${origin}/oauth/complete`;
  return 'quorvelle://oauth/complete';
}

function page(title: string, body: string): string {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>
<style>body{font:16px system-ui,sans-serif;max-width:28rem;margin:4rem auto;padding:0 1rem}
input,button{font:inherit;padding:.5rem;width:100%;box-sizing:border-box;margin:.25rem 0}</style></head>
<body><h1>${escapeHtml(title)}</h1>${body}</body></html>`;
}

export function mailboxRoutes(): Route[] {
  return [
    route('POST', '/mail/autoconfig', 'verified', ({ body }) => autoconfigFor(mailboxEmail(fields(body)))),

    route('GET', '/mail/accounts', 'verified', ({ state, auth }) =>
      state.accountsOf(auth.user.id).map((a) => state.accountRecord(a)),
    ),

    route('POST', '/mail/accounts', 'verified', ({ service, auth, body }) => {
      const input = fields(body);
      const email = mailboxEmail(input);
      const password = text(input, 'password', { max: 1024 });
      const displayName = (text(input, 'displayName', { optional: true, max: 200 }) ?? '').trim();
      let imap = serverRecord(input, 'imap');
      let smtp = serverRecord(input, 'smtp');
      if ((imap === undefined) !== (smtp === undefined)) throw badRequest('Give both servers or neither');
      if (alreadyAdded(auth.user, service, email)) {
        throw new ServiceError(409, 'account_exists', 'This mailbox is already added');
      }
      let detected: AutoconfigAnswer | undefined;
      if (imap === undefined || smtp === undefined) {
        detected = autoconfigFor(email);
        imap = detected.imap;
        smtp = detected.smtp;
      }
      const problem = connectionProblem(imap, password);
      if (problem !== null) throw new ServiceError(422, 'connection_failed', problem);
      addMailbox(service, auth.user, {
        email,
        displayName,
        authType: 'password',
        provider: detected?.provider || knownProvider(email)?.id || 'custom',
        imap,
        smtp,
      });
    }),

    route('PATCH', '/mail/accounts/:id', 'verified', ({ service, auth, params, body }) => {
      const account = ownAccount(service, auth.user, params.id!);
      const input = fields(body);
      const keys = ['displayName', 'senderName', 'color'] as const;
      const given = keys.filter((key) => input[key] !== undefined);
      if (given.length === 0) throw badRequest('Give displayName, senderName or color');
      for (const key of given) {
        const value = text(input, key, { allowEmpty: true, max: 200 }).trim();
        if (key === 'color' && value !== '' && !COLOR_PATTERN.test(value)) throw badRequest('color is not a colour');
        account[key] = value;
      }
      publishAccount(service, account);
      return service.state.accountRecord(account);
    }),

    route('PUT', '/mail/accounts/:id/credentials', 'verified', ({ service, auth, params, body }) => {
      const account = ownAccount(service, auth.user, params.id!);
      const password = text(fields(body), 'password', { max: 1024 });
      const problem = connectionProblem(account.imap, password);
      if (problem !== null) throw new ServiceError(422, 'connection_failed', problem);
      account.credentialsRejected = false;
      startSync(service, account);
    }),

    route('DELETE', '/mail/accounts/:id', 'verified', ({ service, state, auth, params }) => {
      const account = ownAccount(service, auth.user, params.id!);
      state.removeAccount(account.id);
      state.logEvent('mailbox.removed', auth.user.id, { provider: account.provider });
      // No event names a removed mailbox; every device reloads its mailboxes instead.
      service.emit(auth.user.id, 'resync', null);
    }),

    route('POST', '/mail/accounts/:id/sync', 'verified', ({ service, state, auth, params }) => {
      const account = ownAccount(service, auth.user, params.id!);
      if (account.pausedReason === 'admin') {
        throw new ServiceError(409, 'account_paused', 'This mailbox was paused by an administrator');
      }
      if (account.pausedReason === 'inactive') state.logEvent('sync.resumed', auth.user.id, { reason: 'inactive' });
      startSync(service, account);
    }),

    route('GET', '/oauth/providers', 'verified', () => ({ google: true, microsoft: true })),

    route('POST', '/oauth/:provider/start', 'verified', ({ service, state, auth, params, body, origin }) => {
      const provider = params.provider as OAuthProvider;
      if (!(provider in OAUTH_PROVIDERS)) throw notFound('Unknown provider');
      const hint = text(fields(body), 'email', { allowEmpty: true, max: 254 }).trim();
      const token = newToken();
      state.oneTimeTokens.set(tokenDigest(token), {
        kind: 'oauth',
        userId: auth.user.id,
        expiresAt: state.now() + OAUTH_TTL_MS,
        provider,
        hint,
        origin,
      });
      return { url: `${service.baseUrl}/__oauth/${provider}/authorize?state=${token}` };
    }),
  ];
}

/** The provider's sign-in pages, played by the service itself (outside /api/v1, no bearer). */
export function providerPages(): Route[] {
  const pending = (service: ServiceContext, token: string | null, provider: string) => {
    const entry = token ? service.state.oneTimeTokens.get(tokenDigest(token)) : undefined;
    if (!entry || entry.kind !== 'oauth' || entry.provider !== provider || entry.expiresAt < service.state.now()) {
      return null;
    }
    return entry;
  };
  const expired = () => htmlReply(page('Sign-in expired', '<p>Start the sign-in again from the app.</p>'), 400);

  return [
    route('GET', '/__oauth/:provider/authorize', 'public', ({ service, query, params }) => {
      const provider = params.provider!;
      const token = query.get('state');
      const entry = pending(service, token, provider);
      if (!entry || !token) return expired();
      const user = service.state.users.get(entry.userId);
      const { domain } = OAUTH_PROVIDERS[provider as OAuthProvider];
      const suggestion = entry.hint || `${user?.email.split('@')[0] ?? 'demo'}@${domain}`;
      const name = provider === 'google' ? 'Google' : 'Microsoft';
      return htmlReply(
        page(
          `Sign in with ${name}`,
          `<p>Quorvelle asks for access to your mail.</p>
<form method="post"><input type="hidden" name="state" value="${escapeHtml(token)}">
<label>Email <input name="email" type="email" required value="${escapeHtml(suggestion)}"></label>
<button type="submit">Allow access</button></form>`,
        ),
      );
    }),

    route('POST', '/__oauth/:provider/authorize', 'public', ({ service, fields: form, params }) => {
      const provider = params.provider!;
      const token = form?.get('state') ?? null;
      const entry = pending(service, token, provider);
      const user = entry ? service.state.users.get(entry.userId) : undefined;
      if (!entry || !token || !user) return expired();
      const email = (form?.get('email') ?? '').trim().toLowerCase();
      if (!isEmail(email)) return htmlReply(page('Invalid address', '<p>Go back and enter a valid address.</p>'), 400);
      service.state.oneTimeTokens.delete(tokenDigest(token));
      const back = returnLink(entry.origin);
      if (!alreadyAdded(user, service, email)) {
        const { provider: providerId } = OAUTH_PROVIDERS[provider as OAuthProvider];
        const servers = autoconfigFor(`user@${OAUTH_PROVIDERS[provider as OAuthProvider].domain}`);
        addMailbox(service, user, {
          email,
          displayName: '',
          authType: 'oauth2',
          provider: providerId,
          imap: { ...servers.imap, username: email },
          smtp: { ...servers.smtp, username: email },
        });
      }
      return htmlReply(
        page(
          'Mailbox connected',
          `<p>${escapeHtml(email)} is connected. You can return to the app.</p><p><a href="${escapeHtml(back)}">Open Quorvelle</a></p>`,
        ),
      );
    }),
  ];
}
