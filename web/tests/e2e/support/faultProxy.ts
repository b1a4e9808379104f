// A fault-injecting proxy between the page and the contract service, for the
// browser tests of a service that goes away, answers late or answers wrong:
// it refuses connections, holds answers, rewrites or replaces them, and
// rewrites or pushes live frames. It listens on 127.0.0.1 only.
import { createServer, request as httpRequest, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo, Socket } from 'node:net';
import { WebSocket, WebSocketServer, type RawData } from 'ws';

export interface Match {
  method?: string;
  /** A path below /api/v1 (query left out), or a pattern tested on it. */
  path: string | RegExp;
  /** How many requests the rule takes; absent: every one until `restore`. */
  times?: number;
}

export interface ProxiedRequest {
  method: string;
  /** Below /api/v1, without the query. */
  path: string;
  query: URLSearchParams;
  /** It carried a bearer token. */
  authorized: boolean;
}

export interface Hold {
  /** The held requests go on to the service, and so does every later one the rule would have taken. */
  release(): void;
  /** How many requests are held now. */
  readonly held: number;
}

/** What a rule does with a request it takes. */
type Action =
  | { kind: 'hold'; gate: Promise<void>; waiting: { count: number } }
  | { kind: 'rewrite'; change: (body: unknown, request: ProxiedRequest) => unknown }
  | { kind: 'answer'; status: number; body: unknown; headers: Record<string, string> };

interface Rule {
  match: Match;
  remaining: number;
  action: Action;
}

export interface FaultProxy {
  /** The address to give the page as its server. */
  url: string;
  /** Requests the page made through the proxy, in order (preflights left out). */
  readonly requests: ProxiedRequest[];
  /** The service is away: every connection, open or new, is cut until `restore`. */
  refuse(): void;
  /** Every rule and the refusal end; answers held are let go. */
  restore(): void;
  hold(match: Match): Hold;
  /** The service's JSON answer, changed by `change` (its status kept). */
  rewrite(match: Match, change: (body: unknown, request: ProxiedRequest) => unknown): void;
  /** Answers with `body` (JSON, or a text as it is) instead of the service. */
  answer(match: Match, status: number, body: unknown, headers?: Record<string, string>): void;
  /** Live frames from the service pass `change` first; undefined drops the frame. */
  rewriteFrames(change: ((frame: unknown) => unknown) | null): void;
  /** Sends a frame (an object as JSON, a text as it is) to every page socket; answers how many got it. */
  push(frame: unknown): number;
  /** Page sockets open now. */
  readonly sockets: number;
  /** Sockets the page has opened through the proxy so far. */
  readonly upgrades: number;
  close(): Promise<void>;
}

const API_PREFIX = '/api/v1';

function matches(match: Match, request: ProxiedRequest): boolean {
  if (match.method !== undefined && match.method.toUpperCase() !== request.method) return false;
  return typeof match.path === 'string' ? match.path === request.path : match.path.test(request.path);
}

function readBody(stream: IncomingMessage): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    stream.on('data', (chunk: Buffer) => chunks.push(chunk));
    stream.on('end', () => resolve(Buffer.concat(chunks)));
    stream.on('error', reject);
  });
}

/** A close code a proxy may send on; the others (1005, 1006…) end the page's socket without one. */
function sendableCode(code: number): boolean {
  return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

export async function startFaultProxy(target: string): Promise<FaultProxy> {
  const upstream = new URL(target);
  const rules: Rule[] = [];
  const requests: ProxiedRequest[] = [];
  const connections = new Set<Socket>();
  const pageSockets = new Set<WebSocket>();
  const releases = new Set<() => void>();
  let refusing = false;
  let upgrades = 0;
  let frameChange: ((frame: unknown) => unknown) | null = null;

  function take(request: ProxiedRequest): Action | undefined {
    const rule = rules.find((candidate) => matches(candidate.match, request));
    if (rule === undefined) return undefined;
    rule.remaining -= 1;
    if (rule.remaining <= 0) rules.splice(rules.indexOf(rule), 1);
    return rule.action;
  }

  function cors(incoming: IncomingMessage): Record<string, string> {
    const origin = incoming.headers.origin;
    return origin === undefined ? {} : { 'Access-Control-Allow-Origin': origin, Vary: 'Origin' };
  }

  async function forward(incoming: IncomingMessage, body: Buffer): Promise<{ status: number; headers: Record<string, string | string[]>; body: Buffer }> {
    return new Promise((resolve, reject) => {
      const outgoing = httpRequest(
        {
          host: upstream.hostname,
          port: upstream.port,
          method: incoming.method,
          path: incoming.url,
          headers: { ...incoming.headers, host: upstream.host },
        },
        (answer) => {
          readBody(answer).then(
            (bytes) => {
              const headers: Record<string, string | string[]> = {};
              for (const [key, value] of Object.entries(answer.headers)) if (value !== undefined) headers[key] = value;
              resolve({ status: answer.statusCode ?? 502, headers, body: bytes });
            },
            reject,
          );
        },
      );
      outgoing.on('error', reject);
      outgoing.end(body);
    });
  }

  async function handle(incoming: IncomingMessage, response: ServerResponse): Promise<void> {
    const url = new URL(incoming.url ?? '/', 'http://proxy');
    const method = (incoming.method ?? 'GET').toUpperCase();
    const path = url.pathname.startsWith(API_PREFIX) ? url.pathname.slice(API_PREFIX.length) : url.pathname;
    const request: ProxiedRequest = { method, path, query: url.searchParams, authorized: incoming.headers.authorization !== undefined };
    const body = await readBody(incoming);
    // A preflight is the browser's, not the page's: it always goes on.
    const action = method === 'OPTIONS' ? undefined : take(request);
    if (method !== 'OPTIONS') requests.push(request);

    if (action?.kind === 'answer') {
      const text = typeof action.body === 'string' ? action.body : JSON.stringify(action.body);
      const type = typeof action.body === 'string' ? 'text/html' : 'application/json';
      response.writeHead(action.status, { 'Content-Type': type, ...cors(incoming), ...action.headers });
      response.end(text);
      return;
    }
    if (action?.kind === 'hold') {
      action.waiting.count += 1;
      await action.gate;
      action.waiting.count -= 1;
      if (refusing) {
        incoming.socket.destroy();
        return;
      }
    }
    const answer = await forward(incoming, body);
    let bytes = answer.body;
    if (action?.kind === 'rewrite') {
      const parsed = bytes.length === 0 ? null : (JSON.parse(bytes.toString('utf8')) as unknown);
      bytes = Buffer.from(JSON.stringify(action.change(parsed, request)));
    }
    const headers = { ...answer.headers };
    delete headers['content-length'];
    delete headers['transfer-encoding'];
    response.writeHead(answer.status, { ...headers, 'Content-Length': String(bytes.length) });
    response.end(bytes);
  }

  const server: Server = createServer((incoming, response) => {
    if (refusing) {
      incoming.socket.destroy();
      return;
    }
    handle(incoming, response).catch(() => incoming.socket.destroy());
  });
  server.on('connection', (socket) => {
    if (refusing) {
      socket.destroy();
      return;
    }
    connections.add(socket);
    socket.on('close', () => connections.delete(socket));
  });

  const sockets = new WebSocketServer({ noServer: true });
  server.on('upgrade', (incoming, socket, head) => {
    if (refusing) {
      socket.destroy();
      return;
    }
    upgrades += 1;
    sockets.handleUpgrade(incoming, socket, head, (page) => {
      const service = new WebSocket(`ws://${upstream.host}${incoming.url ?? ''}`);
      const early: RawData[] = [];
      pageSockets.add(page);
      service.on('open', () => {
        for (const data of early) service.send(data.toString());
        early.length = 0;
      });
      page.on('message', (data) => {
        if (service.readyState === WebSocket.OPEN) service.send(data.toString());
        else early.push(data);
      });
      service.on('message', (data) => {
        let text = data.toString();
        if (frameChange !== null) {
          const changed = frameChange(JSON.parse(text) as unknown);
          if (changed === undefined) return;
          text = typeof changed === 'string' ? changed : JSON.stringify(changed);
        }
        if (page.readyState === WebSocket.OPEN) page.send(text);
      });
      service.on('close', (code, reason) => {
        if (page.readyState !== WebSocket.OPEN) return;
        if (sendableCode(code)) page.close(code, reason.toString());
        else page.terminate();
      });
      service.on('error', () => page.terminate());
      page.on('close', () => {
        pageSockets.delete(page);
        if (service.readyState === WebSocket.OPEN || service.readyState === WebSocket.CONNECTING) service.terminate();
      });
    });
  });

  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;

  function restore(): void {
    refusing = false;
    rules.length = 0;
    frameChange = null;
    for (const release of releases) release();
    releases.clear();
  }

  function addRule(match: Match, action: Action): void {
    rules.push({ match, remaining: match.times ?? Number.POSITIVE_INFINITY, action });
  }

  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    refuse() {
      refusing = true;
      for (const page of pageSockets) page.terminate();
      for (const socket of connections) socket.destroy();
    },
    restore,
    hold(match) {
      let open!: () => void;
      const gate = new Promise<void>((resolve) => (open = resolve));
      const waiting = { count: 0 };
      const action: Action = { kind: 'hold', gate, waiting };
      addRule(match, action);
      const release = () => {
        const at = rules.findIndex((rule) => rule.action === action);
        if (at >= 0) rules.splice(at, 1);
        open();
      };
      releases.add(release);
      return {
        release,
        get held() {
          return waiting.count;
        },
      };
    },
    rewrite(match, change) {
      addRule(match, { kind: 'rewrite', change });
    },
    answer(match, status, body, headers = {}) {
      addRule(match, { kind: 'answer', status, body, headers });
    },
    rewriteFrames(change) {
      frameChange = change;
    },
    push(frame) {
      const text = typeof frame === 'string' ? frame : JSON.stringify(frame);
      let sent = 0;
      for (const page of pageSockets) {
        if (page.readyState !== WebSocket.OPEN) continue;
        page.send(text);
        sent += 1;
      }
      return sent;
    },
    get upgrades() {
      return upgrades;
    },
    get sockets() {
      return [...pageSockets].filter((page) => page.readyState === WebSocket.OPEN).length;
    },
    async close() {
      restore();
      for (const page of pageSockets) page.terminate();
      sockets.close();
      for (const socket of connections) socket.destroy();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}
