// The contract test service: the hosted service's REST contract and live socket,
// in memory, on the loopback interface only. `startDevService` runs one in-process.
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { Duplex } from 'node:stream';
import { ServiceContext, type Auth, type RequestContext, type Route } from './context';
import { control, ControlRules } from './control';
import { buildDemo, REMOTE_ASSETS, type DemoSignIn } from './demo';
import {
  corsHeaders,
  isAllowedOrigin,
  parseBody,
  readBody,
  send,
  sendError,
  ServiceError,
  type ParsedBody,
} from './http';
import { LiveHub } from './live';
import { authRoutes } from './routes/auth';
import { adminRoutes } from './routes/admin';
import { composeRoutes } from './routes/compose';
import { mailRoutes } from './routes/mail';
import { mailboxRoutes, providerPages } from './routes/mailboxes';
import { pushRoutes } from './routes/push';
import { tokenDigest } from './security';
import { ServiceState } from './state';

/** The service never listens anywhere but here. */
const HOST = '127.0.0.1';
const API = '/api/v1';
const CONTROL = '/__control/';

export interface DevServiceOptions {
  /** 0 picks a free port; default 8787. */
  port?: number;
  /** The moment the demo mail is dated back from; default: the start. */
  now?: number | Date;
  /** Adds a mailbox with this many messages (perf@quorvelle.test); default none. */
  largeMailbox?: number;
  /** Whether a confirmed address is required; default true. */
  emailVerification?: boolean;
}

export interface DevService {
  url: string;
  port: number;
  /** The demo sign-ins of the current data. */
  accounts: DemoSignIn[];
  /** The data as it stands, for tests that look behind the contract. */
  state(): ServiceState;
  reset(): Promise<DemoSignIn[]>;
  close(): Promise<void>;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function bearer(req: IncomingMessage): string | null {
  const header = req.headers.authorization ?? '';
  const match = /^Bearer\s+(\S+)$/i.exec(header);
  return match ? match[1]! : null;
}

export async function startDevService(options: DevServiceOptions = {}): Promise<DevService> {
  const anchor = options.now === undefined ? Date.now() : new Date(options.now).getTime();
  let accounts: DemoSignIn[] = [];

  const freshState = async () => {
    const state = new ServiceState();
    state.features.emailVerification = options.emailVerification ?? true;
    accounts = await buildDemo(state, { now: anchor, largeMailbox: options.largeMailbox ?? 0 });
    return state;
  };

  const authenticate = (token: string): Auth | null => {
    const state = service.state;
    const session = state.sessionByDigest(tokenDigest(token));
    const user = session ? state.users.get(session.userId) : undefined;
    if (!session || !user) return null;
    const now = state.now();
    session.lastSeenAt = now;
    user.lastActiveAt = now;
    return { user, session };
  };

  const hub = new LiveHub((token) => {
    const auth = authenticate(token);
    return auth ? { userId: auth.user.id, sessionId: auth.session.id } : null;
  });
  const service = new ServiceContext(await freshState(), hub, '');
  const rules = new ControlRules();
  const apiRoutes: Route[] = [
    ...authRoutes(),
    ...mailboxRoutes(),
    ...mailRoutes(),
    ...composeRoutes(),
    ...adminRoutes(),
    ...pushRoutes(),
  ];
  const pages = providerPages();

  const reset = async () => {
    service.cancelTimers();
    hub.disconnectAll();
    rules.clear();
    service.state = await freshState();
    return accounts;
  };

  let port = 0;
  const localHosts = () => new Set([`${HOST}:${port}`, `localhost:${port}`]);

  async function dispatch(routes: Route[], req: IncomingMessage, path: string, url: URL, origin?: string) {
    const method = req.method ?? 'GET';
    let params: Record<string, string> | null = null;
    let found: Route | undefined;
    let pathKnown = false;
    for (const candidate of routes) {
      const matched = candidate.match(path);
      if (!matched) continue;
      pathKnown = true;
      if (candidate.method === method) {
        found = candidate;
        params = matched;
        break;
      }
    }
    if (!found || !params) {
      throw pathKnown
        ? new ServiceError(405, 'method_not_allowed', `${method} is not supported here`)
        : new ServiceError(404, 'not_found', 'No such endpoint');
    }

    const state = service.state;
    const token = bearer(req);
    const auth = token === null ? null : authenticate(token);
    if (found.access !== 'public') {
      if (!auth) throw new ServiceError(401, 'unauthorized', 'Sign in again');
      if (found.access === 'verified' && state.features.emailVerification && !auth.user.emailVerified) {
        throw new ServiceError(403, 'email_not_verified', 'Please confirm your email first');
      }
      if (found.access === 'admin' && !auth.user.isAdmin) throw new ServiceError(403, 'forbidden', 'Administrators only');
    }

    const body: ParsedBody =
      method === 'GET' || method === 'HEAD' ? { json: null } : await parseBody(req.headers['content-type'], await readBody(req));
    const ctx: RequestContext = {
      service,
      state,
      method,
      path,
      query: url.searchParams,
      params,
      body: body.json,
      form: body.form,
      fields: body.fields,
      origin,
      auth,
    };
    return found.handle(ctx);
  }

  async function handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const url = new URL(req.url ?? '/', `http://${HOST}`);
    const origin = req.headers.origin;
    const headers = corsHeaders(origin);
    const method = req.method ?? 'GET';
    try {
      // Another host name in the request means a page elsewhere reached us by rebinding a name.
      if (!localHosts().has(req.headers.host ?? '')) throw new ServiceError(421, 'misdirected', 'Unknown host');
      if (url.pathname.startsWith(CONTROL)) {
        // Tests only: a browser page (it always sends an origin) may not drive the service.
        if (origin !== undefined) throw new ServiceError(403, 'forbidden', 'The control interface is not for pages');
        const raw = method === 'GET' ? Buffer.alloc(0) : await readBody(req);
        const parsed = await parseBody(req.headers['content-type'] ?? 'application/json', raw);
        const answer = await control({ service, rules, reset }, method, url.pathname.slice(CONTROL.length), parsed.json, url.searchParams);
        send(res, {}, answer);
        return;
      }
      if (origin !== undefined && !isAllowedOrigin(origin)) {
        throw new ServiceError(403, 'origin_not_allowed', 'This origin may not use the service');
      }
      if (method === 'OPTIONS') {
        res.writeHead(204, headers).end();
        return;
      }
      if (method === 'GET' && url.pathname.startsWith('/__assets/')) {
        const asset = REMOTE_ASSETS[url.pathname.slice('/__assets/'.length)];
        if (!asset) throw new ServiceError(404, 'not_found', 'No such asset');
        res.writeHead(200, { 'Content-Type': asset.type, 'Cache-Control': 'max-age=3600' }).end(asset.data);
        return;
      }
      if (url.pathname.startsWith('/__oauth/')) {
        send(res, headers, await dispatch(pages, req, url.pathname, url, origin));
        return;
      }
      if (!url.pathname.startsWith(`${API}/`)) throw new ServiceError(404, 'not_found', 'No such endpoint');

      const path = url.pathname.slice(API.length);
      const failure = rules.failure(method, path);
      if (failure) throw new ServiceError(failure.status, failure.code, failure.message);
      await rules.hold(method, path);
      const delay = rules.delay(method, path);
      if (delay?.when === 'before') await sleep(delay.ms);
      const answer = await dispatch(apiRoutes, req, path, url, origin);
      if (delay?.when === 'after') await sleep(delay.ms);
      send(res, headers, answer);
    } catch (error) {
      if (res.headersSent) {
        res.destroy();
        return;
      }
      if (error instanceof ServiceError) {
        sendError(res, headers, error);
        return;
      }
      process.stderr.write(`dev-service: ${method} ${url.pathname} failed: ${(error as Error).stack ?? String(error)}\n`);
      sendError(res, headers, new ServiceError(500, 'internal_error', 'Something went wrong'));
    }
  }

  const server = createServer((req, res) => void handle(req, res));
  server.on('upgrade', (req: IncomingMessage, socket: Duplex, head: Buffer) => {
    const url = new URL(req.url ?? '/', `http://${HOST}`);
    const origin = req.headers.origin;
    const allowed =
      url.pathname === `${API}/ws` &&
      localHosts().has(req.headers.host ?? '') &&
      (origin === undefined || isAllowedOrigin(origin));
    if (!allowed) {
      socket.end('HTTP/1.1 403 Forbidden\r\nConnection: close\r\n\r\n');
      return;
    }
    hub.upgrade(req, socket, head);
  });

  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port ?? 8787, HOST, () => {
      server.off('error', reject);
      resolve();
    });
  });
  port = (server.address() as AddressInfo).port;
  const url = `http://${HOST}:${port}`;
  service.baseUrl = url;

  return {
    url,
    port,
    get accounts() {
      return accounts;
    },
    state: () => service.state,
    reset,
    close: () =>
      new Promise<void>((resolve) => {
        service.cancelTimers();
        hub.shutdown();
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
