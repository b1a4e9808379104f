// eslint-disable-next-line @typescript-eslint/triple-slash-reference -- the build-time constants are declared there, for every tsconfig that reaches this file
/// <reference path="../env.d.ts" />
// The one client of the hosted service: session token, server address, request
// addresses, bodies, time-outs and the single error record every failure becomes.

const TOKEN_KEY = 'quorvelle.token';
const SERVER_KEY = 'quorvelle.server';
const API_PREFIX = '/api/v1';
const TIMEOUT_MESSAGE = 'The server did not respond in time';
const NETWORK_MESSAGE = 'network error';

/** The failure of a service call: status 0 for time-outs and transport failures. */
export class ApiError extends Error {
  readonly status: number;
  readonly code: string;
  declare readonly extra?: unknown;

  constructor(status: number, code: string, message: string, extra?: unknown) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.code = code;
    // Only failed answers that were read carry a body; status 0 and downloads have none.
    if (extra !== undefined) this.extra = extra;
  }
}

/** Raised by `requestWithTimeout` when its time-out passes; `request` turns it into an `ApiError`. */
export class RequestTimeoutError extends Error {
  constructor() {
    super(TIMEOUT_MESSAGE);
    this.name = 'RequestTimeoutError';
  }
}

export interface RequestOptions extends RequestInit {
  /** Time-out of the whole exchange in milliseconds; absent means none. */
  timeoutMs?: number;
  /** Sign-in and sign-up go out without the bearer header, whatever token is held. */
  anonymous?: boolean;
}

/** The part of the web storage the client uses; every call may throw. */
export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

function abortError(): Error {
  const error = new Error('Request aborted');
  error.name = 'AbortError';
  return error;
}

/**
 * Fetches `address` and applies `read` to the answer. With a time-out the whole
 * exchange (connect, head and the body read by `read`) races a guard that fails
 * with `RequestTimeoutError`, or with an abort error when the caller's signal fires.
 */
export async function requestWithTimeout<T>(
  address: string,
  init: RequestInit,
  read: (response: Response) => Promise<T>,
  timeoutMs?: number,
): Promise<T> {
  if (timeoutMs === undefined) {
    const response = await fetch(address, init);
    return read(response);
  }

  const controller = new AbortController();
  const callerSignal = init.signal ?? undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let onCallerAbort: (() => void) | undefined;

  const guard = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      reject(new RequestTimeoutError());
      controller.abort();
    }, timeoutMs);
    if (callerSignal) {
      onCallerAbort = () => {
        reject(abortError());
        controller.abort();
      };
      if (callerSignal.aborted) onCallerAbort();
      else callerSignal.addEventListener('abort', onCallerAbort, { once: true });
    }
  });

  const exchange = (async () => {
    const response = await fetch(address, { ...init, signal: controller.signal });
    return read(response);
  })();
  // The loser of the race may still fail later; that failure is of no interest.
  exchange.catch(() => undefined);

  try {
    return await Promise.race([exchange, guard]);
  } finally {
    clearTimeout(timer);
    if (callerSignal && onCallerAbort) callerSignal.removeEventListener('abort', onCallerAbort);
  }
}

function parseJson(text: string): unknown {
  if (text === '') return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

function errorMember(parsed: unknown): { code?: unknown; message?: unknown } {
  if (parsed === null || typeof parsed !== 'object') return {};
  const error = (parsed as { error?: unknown }).error;
  return error !== null && typeof error === 'object' ? (error as { code?: unknown; message?: unknown }) : {};
}

function nonEmptyText(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/**
 * HTTP/2 answers carry no reason phrase, so a failure without a message of its
 * own would read as an empty notice; it names its status instead.
 */
function failedStatusText(status: number, statusText: string): string {
  return statusText === '' ? `HTTP ${status}` : statusText;
}

function stripTrailingSlashes(address: string): string {
  return address.replace(/\/+$/, '');
}

function browserStorage(): KeyValueStorage {
  return globalThis.localStorage;
}

export interface ApiClientConfig {
  /** The service's default server; trailing "/" are removed. */
  defaultServer: string;
  /** Where the token and the server live; looked up on every use, so a throwing getter is fine. */
  storage?: () => KeyValueStorage;
}

export class ApiClient {
  readonly defaultServer: string;
  private readonly storage: () => KeyValueStorage;
  private heldToken: string | null;
  private currentServer: string;

  constructor(config: ApiClientConfig) {
    this.defaultServer = stripTrailingSlashes(config.defaultServer);
    this.storage = config.storage ?? browserStorage;
    this.heldToken = this.readStored(TOKEN_KEY);
    // An older build or a hand edit may have stored a trailing "/".
    const stored = this.readStored(SERVER_KEY);
    this.currentServer = stored === null ? this.defaultServer : stripTrailingSlashes(stored);
  }

  get token(): string | null {
    return this.heldToken;
  }

  get server(): string {
    return this.currentServer;
  }

  get customServer(): boolean {
    return this.currentServer !== this.defaultServer;
  }

  setToken(token: string | null): void {
    this.heldToken = token;
    if (token === null) this.removeStored(TOKEN_KEY);
    else this.writeStored(TOKEN_KEY, token);
  }

  setServer(address: string): void {
    const server = stripTrailingSlashes(address);
    if (server === this.defaultServer) this.removeStored(SERVER_KEY);
    else this.writeStored(SERVER_KEY, server);
    // A token is only ever shown to the server that issued it.
    if (server !== this.currentServer) this.setToken(null);
    this.currentServer = server;
  }

  url(path: string): string {
    return `${this.currentServer}${API_PREFIX}${path}`;
  }

  wsUrl(): string {
    const base = this.currentServer === '' ? globalThis.location.origin : this.currentServer;
    return `${base.replace(/^http/, 'ws')}${API_PREFIX}/ws`;
  }

  async request<T = unknown>(method: string, path: string, body?: unknown, options: RequestOptions = {}): Promise<T> {
    const { timeoutMs, anonymous, ...init } = options;
    const headers = new Headers(init.headers);
    if (this.heldToken !== null && !anonymous) headers.set('Authorization', `Bearer ${this.heldToken}`);

    let payload: BodyInit | undefined;
    if (body instanceof FormData) {
      payload = body;
    } else if (body !== undefined) {
      payload = JSON.stringify(body);
      headers.set('Content-Type', 'application/json');
    }

    let status: number;
    let statusText: string;
    let text: string;
    try {
      ({ status, statusText, text } = await requestWithTimeout(
        this.url(path),
        { ...init, method, headers, body: payload },
        async (response) => ({
          status: response.status,
          statusText: response.statusText,
          text: response.status === 204 ? '' : await response.text(),
        }),
        timeoutMs,
      ));
    } catch (error) {
      if (error instanceof RequestTimeoutError) throw new ApiError(0, 'timeout', TIMEOUT_MESSAGE);
      throw new ApiError(0, 'network', NETWORK_MESSAGE);
    }

    if (status === 204) return undefined as T;
    const parsed = parseJson(text);
    if (status < 200 || status > 299) {
      // The token held when the answer arrives is the one the service refused.
      if (status === 401 && this.heldToken !== null) {
        this.setToken(null);
        if (typeof window !== 'undefined') window.dispatchEvent(new CustomEvent('quorvelle:unauthorized'));
      }
      const error = errorMember(parsed);
      throw new ApiError(
        status,
        nonEmptyText(error.code) ?? 'http_error',
        nonEmptyText(error.message) ?? failedStatusText(status, statusText),
        parsed,
      );
    }
    return parsed as T;
  }

  get<T = unknown>(path: string, options?: RequestOptions): Promise<T> {
    return this.request<T>('GET', path, undefined, options);
  }

  post<T = unknown>(path: string, body?: unknown, options?: RequestOptions): Promise<T> {
    return this.request<T>('POST', path, body, options);
  }

  patch<T = unknown>(path: string, body: unknown): Promise<T> {
    return this.request<T>('PATCH', path, body);
  }

  put<T = unknown>(path: string, body: unknown): Promise<T> {
    return this.request<T>('PUT', path, body);
  }

  delete<T = unknown>(path: string): Promise<T> {
    return this.request<T>('DELETE', path);
  }

  /** Downloads bytes; never ends the session, and transport failures reach the caller as they are. */
  async blob(path: string): Promise<Blob> {
    const headers = new Headers();
    if (this.heldToken !== null) headers.set('Authorization', `Bearer ${this.heldToken}`);
    const response = await fetch(this.url(path), { method: 'GET', headers });
    if (!response.ok) {
      throw new ApiError(response.status, 'download_failed', failedStatusText(response.status, response.statusText));
    }
    return response.blob();
  }

  private readStored(key: string): string | null {
    try {
      return this.storage().getItem(key);
    } catch {
      return null;
    }
  }

  private writeStored(key: string, value: string): void {
    try {
      this.storage().setItem(key, value);
    } catch {
      // The value in memory is what counts; storage is best effort.
    }
  }

  private removeStored(key: string): void {
    try {
      this.storage().removeItem(key);
    } catch {
      // As for writes.
    }
  }
}

/** The client of this page, created when the module is first loaded. */
export const api = new ApiClient({ defaultServer: __QUORVELLE_DEFAULT_SERVER__ });
