// The built application in Chromium against an in-process contract service:
// one service and one static server per test file, a fresh browser context per
// test, the page pointed at the service through its stored server address.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { callControl } from '../../../dev-service/control';
import { startDevService, type DevService, type DevServiceOptions } from '../../../dev-service/server';
import { launchChromium } from './browser';
import { serveDist, type StaticServer } from './staticServer';

export const DEMO = {
  admin: { email: 'admin@quorvelle.test', password: 'admin-demo-1' },
  alice: { email: 'alice@quorvelle.test', password: 'alice-demo-1' },
  bob: { email: 'bob@quorvelle.test', password: 'bob-demo-1' },
  carol: { email: 'carol@quorvelle.test', password: 'carol-demo-1' },
} as const;

export interface AppHarness {
  service: DevService;
  web: StaticServer;
  browser: Browser;
  /** A new context whose page knows the service's address; `token` signs it in ahead. */
  open(options?: OpenOptions): Promise<{ context: BrowserContext; page: Page }>;
  /** Signs in through the REST contract and answers the token. */
  token(account: { email: string; password: string }): Promise<string>;
  /** Calls the service's test controls (`reset`, `fail`, `delay`, `push`, `outbox`, …). */
  control(action: string, body?: unknown): Promise<unknown>;
  /** Calls the REST interface (`path` below /api/v1) as the token's user; a refusal throws. */
  rest<T = unknown>(token: string, path: string, request?: RestRequest): Promise<T>;
  close(): Promise<void>;
}

export interface OpenOptions {
  path?: string;
  token?: string;
  viewport?: { width: number; height: number };
  colorScheme?: 'light' | 'dark';
  /** More storage entries to set before the application starts. */
  storage?: Record<string, string>;
  /** Runs on the new page before it navigates, to listen for what its start asks. */
  beforeStart?: (page: Page) => void;
}

export interface RestRequest {
  method?: string;
  /** Sent as JSON. */
  body?: unknown;
}

/** Sets storage entries before the application's first start in this context. */
export async function seedStorage(context: BrowserContext, storage: Record<string, string>): Promise<void> {
  await context.addInitScript((entries) => {
    // Only on the first load of this context: a reload keeps what the page stored since.
    if (sessionStorage.getItem('quorvelle.e2e-seeded') !== null) return;
    sessionStorage.setItem('quorvelle.e2e-seeded', '1');
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, storage);
}

export async function startApp(options: DevServiceOptions = {}): Promise<AppHarness> {
  const service = await startDevService({ port: 0, ...options });
  const web = await serveDist();
  const browser = await launchChromium();

  const control = (action: string, body?: unknown) => callControl(service.url, action, body);

  async function token(account: { email: string; password: string }): Promise<string> {
    const response = await fetch(`${service.url}/api/v1/auth/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ ...account, device: { name: 'Chromium on Linux', platform: 'web' } }),
    });
    if (!response.ok) throw new Error(`sign-in of ${account.email} answered ${response.status}`);
    return ((await response.json()) as { token: string }).token;
  }

  async function rest<T>(bearer: string, path: string, request: RestRequest = {}): Promise<T> {
    const headers: Record<string, string> = { Authorization: `Bearer ${bearer}` };
    if (request.body !== undefined) headers['Content-Type'] = 'application/json';
    const response = await fetch(`${service.url}/api/v1${path}`, {
      method: request.method ?? 'GET',
      headers,
      body: request.body === undefined ? undefined : JSON.stringify(request.body),
    });
    if (!response.ok) throw new Error(`${request.method ?? 'GET'} ${path} answered ${response.status}: ${await response.text()}`);
    return (response.status === 204 ? undefined : await response.json()) as T;
  }

  async function open(opts: OpenOptions = {}) {
    const context = await browser.newContext({
      viewport: opts.viewport ?? { width: 1400, height: 900 },
      colorScheme: opts.colorScheme ?? 'light',
    });
    const storage: Record<string, string> = { 'quorvelle.server': service.url, ...opts.storage };
    if (opts.token !== undefined) storage['quorvelle.token'] = opts.token;
    await seedStorage(context, storage);
    const page = await context.newPage();
    opts.beforeStart?.(page);
    await page.goto(`${web.url}${opts.path ?? '/'}`);
    return { context, page };
  }

  return {
    service,
    web,
    browser,
    open,
    token,
    control,
    rest,
    async close() {
      await browser.close();
      await web.close();
      await service.close();
    },
  };
}
