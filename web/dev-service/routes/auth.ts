// Accounts of the service: sign-up, sign-in, the current user, e-mail confirmation,
// password reset, settings, muted senders, profile, password and sessions.
import type { SignInAnswer, UserSettings } from '../../src/api/types';
import { route, type Route, type ServiceContext, type SignedInContext } from '../context';
import { badRequest, notFound, ServiceError } from '../http';
import { hashPassword, newToken, sixDigitCode, tokenDigest, verifyPassword } from '../security';
import { DEFAULT_SETTINGS, iso, type FullSettings, type OneTimeKind, type ServiceState, type StoredUser } from '../state';
import { fields, flag, isEmail, text, type Fields } from '../validate';

const MIN_PASSWORD = 8;
const CODE_TTL_MS = 15 * 60_000;
const CODE_ATTEMPTS = 5;
const RESEND_COOLDOWN_MS = 60_000;
const LINK_TTL_MS = 24 * 3600_000;
const RESET_TTL_MS = 3600_000;
const LOGIN_WINDOW_MS = 10 * 60_000;
const LOGIN_FAILURES = 10;
const FORGOT_WINDOW_MS = 3600_000;
const FORGOT_REQUESTS = 5;
const PLATFORMS = new Set(['ios', 'android', 'macos', 'windows', 'linux', 'web']);

const weakPassword = () => new ServiceError(400, 'weak_password', `Use at least ${MIN_PASSWORD} characters`);
const wrongCredentials = (status: number) => new ServiceError(status, 'invalid_credentials', 'Wrong email or password');

function checkedEmail(body: Fields): string {
  const email = text(body, 'email', { max: 254 }).trim().toLowerCase();
  if (!isEmail(email)) throw new ServiceError(400, 'invalid_email', 'Enter a valid email address');
  return email;
}

function checkedPassword(body: Fields, key: string): string {
  const password = text(body, key, { max: 1024 });
  if ([...password].length < MIN_PASSWORD) throw weakPassword();
  return password;
}

/** Counts an attempt under `key`; refuses once `limit` fell within `windowMs`. */
function rateLimit(state: ServiceState, key: string, limit: number, windowMs: number, count = true): void {
  const now = state.now();
  const recent = (state.attempts.get(key) ?? []).filter((t) => now - t < windowMs);
  if (recent.length >= limit) {
    state.attempts.set(key, recent);
    throw new ServiceError(429, 'rate_limited', 'Too many attempts. Try again later');
  }
  if (count) recent.push(now);
  state.attempts.set(key, recent);
}

/** Addresses of the reserved ".invalid" domain cannot receive mail. */
function undeliverable(email: string): boolean {
  return email.endsWith('.invalid');
}

function oneTimeToken(state: ServiceState, kind: OneTimeKind, userId: string, ttl: number): string {
  const token = newToken();
  state.oneTimeTokens.set(tokenDigest(token), { kind, userId, expiresAt: state.now() + ttl });
  return token;
}

function takeOneTimeToken(state: ServiceState, kind: OneTimeKind, token: string) {
  const digest = tokenDigest(token);
  const entry = state.oneTimeTokens.get(digest);
  if (!entry || entry.kind !== kind || entry.expiresAt < state.now() || !state.users.has(entry.userId)) {
    throw new ServiceError(400, 'invalid_token', 'The link is invalid or has expired');
  }
  state.oneTimeTokens.delete(digest);
  return state.users.get(entry.userId)!;
}

/** Mails a fresh code and link; the outbox keeps what was sent. */
function sendVerification(state: ServiceState, user: StoredUser): boolean {
  if (undeliverable(user.email)) return false;
  for (const [digest, entry] of state.oneTimeTokens) {
    if (entry.kind === 'verify' && entry.userId === user.id) state.oneTimeTokens.delete(digest);
  }
  const code = sixDigitCode();
  const token = oneTimeToken(state, 'verify', user.id, LINK_TTL_MS);
  user.code = { value: code, expiresAt: state.now() + CODE_TTL_MS, attempts: 0 };
  user.codeSentAt = state.now();
  state.outbox.push({
    to: user.email,
    kind: 'verification',
    code,
    token,
    link: `quorvelle://verify?token=${token}`,
    sentAt: iso(state.now()),
  });
  return true;
}

function markVerified(state: ServiceState, user: StoredUser): void {
  if (user.emailVerified) return;
  user.emailVerified = true;
  user.code = null;
  state.logEvent('user.verified', user.id);
}

function readDevice(body: Fields): { name: string; platform: string } {
  const device = body.device;
  if (device === undefined || device === null) return { name: 'Unknown device', platform: 'web' };
  const record = fields(device);
  const name = (text(record, 'name', { optional: true, max: 200 }) ?? '').trim() || 'Unknown device';
  const platform = text(record, 'platform', { optional: true, max: 20 }) ?? 'web';
  return { name, platform: PLATFORMS.has(platform) ? platform : 'web' };
}

function signInAnswer(service: ServiceContext, user: StoredUser, device: { name: string; platform: string }, delivery?: boolean) {
  const state = service.state;
  const token = newToken();
  const now = state.now();
  const session = {
    id: state.nextId('ses'),
    userId: user.id,
    tokenDigest: tokenDigest(token),
    deviceName: device.name,
    platform: device.platform,
    createdAt: now,
    lastSeenAt: now,
  };
  state.sessions.set(session.id, session);
  user.lastActiveAt = now;
  const answer: SignInAnswer = {
    token,
    user: state.userRecord(user),
    session: state.sessionRecord(session),
    features: { ...state.features },
  };
  if (delivery !== undefined) answer.verificationDelivery = delivery ? 'sent' : 'failed';
  return answer;
}

function needsCode(state: ServiceState, user: StoredUser): boolean {
  return state.features.emailVerification && !user.emailVerified;
}

const SETTING_RULES: { [K in keyof FullSettings]: (value: unknown) => value is FullSettings[K] } = {
  theme: (v): v is FullSettings['theme'] => v === 'system' || v === 'light' || v === 'dark',
  language: (v): v is FullSettings['language'] => v === 'auto' || v === 'en' || v === 'ru',
  notifications: (v): v is boolean => typeof v === 'boolean',
  mutedSenders: (v): v is string[] => Array.isArray(v) && v.length <= 1000 && v.every((e) => typeof e === 'string'),
  threads: (v): v is boolean => typeof v === 'boolean',
  loadRemoteImages: (v): v is boolean => typeof v === 'boolean',
  previewLines: (v): v is number => v === 0 || v === 1 || v === 2 || v === 3,
  signature: (v): v is string => typeof v === 'string' && v.length <= 20_000,
};

function settingsPatch(body: Fields): UserSettings {
  const patch: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(body)) {
    const rule = SETTING_RULES[key as keyof FullSettings] as ((v: unknown) => boolean) | undefined;
    if (!rule) throw badRequest(`Unknown setting ${key}`, 'invalid_settings');
    if (!rule(value)) throw badRequest(`The setting ${key} has no valid value`, 'invalid_settings');
    patch[key] = key === 'mutedSenders' ? normaliseSenders(value as string[]) : value;
  }
  return patch as UserSettings;
}

function normaliseSenders(list: string[]): string[] {
  return [...new Set(list.map((e) => e.trim().toLowerCase()).filter(Boolean))];
}

function endSessions(service: ServiceContext, sessionIds: string[]): void {
  const ended = new Set(sessionIds);
  for (const id of ended) service.state.sessions.delete(id);
  service.hub.closeWhere((owner) => ended.has(owner.sessionId));
}

function settingsChanged(ctx: SignedInContext, data: UserSettings): void {
  ctx.service.emit(ctx.auth.user.id, 'settings.updated', data);
}

export function authRoutes(): Route[] {
  return [
    route('POST', '/auth/signup', 'public', async ({ service, state, body }) => {
      const input = fields(body);
      const email = checkedEmail(input);
      const password = checkedPassword(input, 'password');
      const displayName = (text(input, 'displayName', { optional: true, max: 200 }) ?? '').trim();
      if (state.userByEmail(email)) throw new ServiceError(409, 'email_taken', 'An account with this email already exists');
      const user: StoredUser = {
        id: state.nextId('usr'),
        email,
        displayName,
        passwordHash: await hashPassword(password),
        emailVerified: false,
        isAdmin: false,
        settings: { ...DEFAULT_SETTINGS, mutedSenders: [] },
        createdAt: state.now(),
        lastActiveAt: state.now(),
        code: null,
        codeSentAt: null,
      };
      // Two sign-ups of one address racing through the hash: the first one wins.
      if (state.userByEmail(email)) throw new ServiceError(409, 'email_taken', 'An account with this email already exists');
      state.users.set(user.id, user);
      state.logEvent('user.signup', user.id, { email });
      const delivery = state.features.emailVerification ? sendVerification(state, user) : undefined;
      return signInAnswer(service, user, readDevice(input), delivery);
    }),

    route('POST', '/auth/login', 'public', async ({ service, state, body }) => {
      const input = fields(body);
      const email = text(input, 'email', { max: 254 }).trim().toLowerCase();
      const password = text(input, 'password', { max: 1024 });
      rateLimit(state, `login:${email}`, LOGIN_FAILURES, LOGIN_WINDOW_MS, false);
      const user = state.userByEmail(email);
      if (!user || !(await verifyPassword(password, user.passwordHash))) {
        rateLimit(state, `login:${email}`, LOGIN_FAILURES, LOGIN_WINDOW_MS);
        throw wrongCredentials(401);
      }
      let delivery: boolean | undefined;
      const inCooldown = user.codeSentAt !== null && state.now() - user.codeSentAt < RESEND_COOLDOWN_MS;
      if (needsCode(state, user) && !inCooldown) delivery = sendVerification(state, user);
      return signInAnswer(service, user, readDevice(input), delivery);
    }),

    route('POST', '/auth/logout', 'user', ({ service, auth }) => {
      endSessions(service, [auth.session.id]);
    }),

    route('GET', '/me', 'user', ({ state, auth }) => ({
      user: state.userRecord(auth.user),
      session: state.sessionRecord(auth.session),
      features: { ...state.features },
    })),

    route('POST', '/auth/verify', 'public', ({ state, body }) => {
      const token = text(fields(body), 'token', { max: 600 });
      markVerified(state, takeOneTimeToken(state, 'verify', token));
    }),

    route('POST', '/auth/verify-code', 'user', ({ state, auth, body }) => {
      const code = text(fields(body), 'code', { max: 20 }).trim();
      const user = auth.user;
      if (user.emailVerified) return;
      const pending = user.code;
      const refused = new ServiceError(400, 'invalid_code', 'The code is incorrect, expired or was tried too often');
      if (!pending || pending.expiresAt < state.now() || pending.attempts >= CODE_ATTEMPTS) throw refused;
      if (pending.value !== code) {
        pending.attempts += 1;
        throw refused;
      }
      markVerified(state, user);
    }),

    route('POST', '/auth/resend-verification', 'user', ({ state, auth }) => {
      const user = auth.user;
      if (user.emailVerified) return;
      if (user.codeSentAt !== null && state.now() - user.codeSentAt < RESEND_COOLDOWN_MS) {
        const wait = Math.ceil((RESEND_COOLDOWN_MS - (state.now() - user.codeSentAt)) / 1000);
        throw new ServiceError(429, 'verification_cooldown', `Wait ${wait} s before asking for another code`, {
          retryAfter: wait,
        });
      }
      if (!sendVerification(state, user)) {
        throw new ServiceError(503, 'email_unavailable', 'The confirmation email could not be sent');
      }
    }),

    route('POST', '/auth/forgot', 'public', ({ state, body }) => {
      const email = checkedEmail(fields(body));
      rateLimit(state, `forgot:${email}`, FORGOT_REQUESTS, FORGOT_WINDOW_MS);
      const user = state.userByEmail(email);
      // The answer is the same whether or not the address has an account.
      if (!user || undeliverable(user.email)) return;
      const token = oneTimeToken(state, 'reset', user.id, RESET_TTL_MS);
      state.outbox.push({ to: user.email, kind: 'reset', token, link: `quorvelle://reset?token=${token}`, sentAt: iso(state.now()) });
    }),

    route('POST', '/auth/reset', 'public', async ({ service, state, body }) => {
      const input = fields(body);
      const token = text(input, 'token', { max: 600 });
      const password = checkedPassword(input, 'password');
      const user = takeOneTimeToken(state, 'reset', token);
      user.passwordHash = await hashPassword(password);
      // Whoever held the old password is signed out everywhere; the mailbox owner proved the address.
      endSessions(service, state.sessionsOf(user.id).map((s) => s.id));
      markVerified(state, user);
    }),

    route('PATCH', '/me', 'user', ({ state, auth, body }) => {
      auth.user.displayName = text(fields(body), 'displayName', { allowEmpty: true, max: 200 }).trim();
      return state.userRecord(auth.user);
    }),

    route('DELETE', '/me', 'user', async ({ service, state, auth, body }) => {
      const password = text(fields(body), 'password', { max: 1024 });
      // 403, not 401: a wrong password must not end the session that asked.
      if (!(await verifyPassword(password, auth.user.passwordHash))) throw wrongCredentials(403);
      const sessions = state.sessionsOf(auth.user.id).map((s) => s.id);
      state.removeUser(auth.user.id);
      state.logEvent('user.deleted', auth.user.id);
      endSessions(service, sessions);
    }),

    route('PATCH', '/me/settings', 'user', (ctx) => {
      const patch = settingsPatch(fields(ctx.body));
      const settings = Object.assign(ctx.auth.user.settings, patch);
      const complete = { ...settings, mutedSenders: [...settings.mutedSenders] };
      settingsChanged(ctx, complete);
      return complete;
    }),

    route('PUT', '/me/muted-senders', 'user', (ctx) => {
      const input = fields(ctx.body);
      const email = text(input, 'email', { max: 254 }).trim().toLowerCase();
      const muted = flag(input, 'muted');
      const settings = ctx.auth.user.settings;
      const others = settings.mutedSenders.filter((e) => e !== email);
      settings.mutedSenders = muted ? [...others, email] : others;
      settingsChanged(ctx, { mutedSenders: [...settings.mutedSenders] });
      return { mutedSenders: [...settings.mutedSenders] };
    }),

    route('POST', '/me/password', 'user', async ({ auth, body }) => {
      const input = fields(body);
      const current = text(input, 'currentPassword', { max: 1024 });
      const next = checkedPassword(input, 'newPassword');
      if (!(await verifyPassword(current, auth.user.passwordHash))) throw wrongCredentials(403);
      auth.user.passwordHash = await hashPassword(next);
    }),

    route('GET', '/me/sessions', 'user', ({ state, auth }) =>
      state
        .sessionsOf(auth.user.id)
        .sort((a, b) => b.lastSeenAt - a.lastSeenAt)
        .map((s) => state.sessionRecord(s, s.id === auth.session.id)),
    ),

    route('DELETE', '/me/sessions/:id', 'user', ({ service, state, auth, params }) => {
      const session = state.sessions.get(params.id!);
      if (!session || session.userId !== auth.user.id) throw notFound('Session not found');
      endSessions(service, [session.id]);
    }),
  ];
}
