// A fresh page for every store test: storage, the colour-scheme query and the
// service are set up first, then the modules load as they would at start.
import { vi } from 'vitest';
import type { User, UserSettings } from '@/api';

export const SERVER = 'https://mail.example.test';

export interface ServedRequest {
  method: string;
  /** Below /api/v1, without the query. */
  path: string;
  query: Record<string, string>;
  body: unknown;
  authorization: string | null;
}

export interface Reply {
  status: number;
  body?: unknown;
}

export type Answer = Reply | Promise<Reply> | 'offline';

export type Route = (request: ServedRequest) => Answer | undefined;

/** A fake of the service behind `fetch`: each request goes to the routes in turn; the first that answers wins. */
export function fakeService(...initial: Route[]) {
  const routes = [...initial];
  const requests: ServedRequest[] = [];
  const fetchMock = vi.fn(async (address: string, init: RequestInit = {}) => {
    const url = new URL(address);
    const request: ServedRequest = {
      method: init.method ?? 'GET',
      path: url.pathname.replace(/^\/api\/v1/, ''),
      query: Object.fromEntries(url.searchParams),
      body: typeof init.body === 'string' ? (JSON.parse(init.body) as unknown) : undefined,
      authorization: new Headers(init.headers).get('Authorization'),
    };
    requests.push(request);
    for (const route of routes) {
      const answer = route(request);
      if (answer === undefined) continue;
      if (answer === 'offline') throw new TypeError('Failed to fetch');
      const { status, body } = await answer;
      return new Response(body === undefined ? null : JSON.stringify(body), { status });
    }
    return new Response(JSON.stringify({ error: { code: 'not_found', message: 'no route' } }), { status: 404 });
  });
  vi.stubGlobal('fetch', fetchMock);
  return {
    requests,
    fetchMock,
    /** Routes added later take precedence over the earlier ones. */
    use(...more: Route[]) {
      routes.unshift(...more);
    },
  };
}

/** A route for one method and a path (its exact text, or a pattern). */
export function on(method: string, path: string | RegExp, answer: Answer | ((request: ServedRequest) => Answer)): Route {
  return (request) => {
    if (request.method !== method) return undefined;
    if (typeof path === 'string' ? request.path !== path : !path.test(request.path)) return undefined;
    return typeof answer === 'function' ? answer(request) : answer;
  };
}

/** An answer the test releases when it wants. */
export function deferred<T = { status: number; body?: unknown }>() {
  let release!: (value: T) => void;
  const promise = new Promise<T>((resolve) => {
    release = resolve;
  });
  return { promise, release };
}

/** `matchMedia` for the colour-scheme query, with a switch the test can flip. */
export function fakeColourScheme(dark: boolean) {
  const listeners = new Set<(event: MediaQueryListEvent) => void>();
  const query = {
    matches: dark,
    media: '(prefers-color-scheme: dark)',
    addEventListener: (_type: string, listener: (event: MediaQueryListEvent) => void) => listeners.add(listener),
    removeEventListener: (_type: string, listener: (event: MediaQueryListEvent) => void) => listeners.delete(listener),
  };
  vi.stubGlobal(
    'matchMedia',
    vi.fn(() => query),
  );
  return {
    switchTo(nowDark: boolean) {
      query.matches = nowDark;
      for (const listener of listeners) listener({ matches: nowDark } as MediaQueryListEvent);
    },
  };
}

export function user(overrides: Partial<User> = {}, settings: UserSettings = {}): User {
  return {
    id: 'u1',
    email: 'anna@example.com',
    emailVerified: true,
    isAdmin: false,
    displayName: 'Anna',
    settings,
    ...overrides,
  };
}

export const session = { id: 's1', deviceName: 'Linux', platform: 'linux', lastSeenAt: '2026-01-01T00:00:00Z' };

export interface PageStart {
  /** Web storage before the page loads. */
  stored?: Record<string, string>;
  systemDark?: boolean;
}

/** Loads the stores anew on a page with the given storage and system scheme. */
export async function startPage({ stored = {}, systemDark = false }: PageStart = {}) {
  vi.resetModules();
  localStorage.clear();
  for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
  document.documentElement.className = '';
  document.documentElement.style.colorScheme = '';
  const scheme = fakeColourScheme(systemDark);

  // The entry script starts the theme before anything else.
  (await import('@/stores/settings')).startTheme();
  const pinia = await import('pinia');
  pinia.setActivePinia(pinia.createPinia());
  const auth = await import('@/stores/auth');
  const ui = await import('@/stores/ui');
  const { api, ApiError } = await import('@/api');
  const i18n = await import('@/i18n');
  return { auth, ui, api, ApiError, i18n, scheme };
}

export function storedSettings(): Record<string, unknown> | null {
  const text = localStorage.getItem('quorvelle.settings');
  return text === null ? null : (JSON.parse(text) as Record<string, unknown>);
}

export function rootIsDark(): boolean {
  return document.documentElement.classList.contains('dark');
}
