// The offline copy in a real browser: a view loaded from the contract service
// lands in IndexedDB, and with the service stopped a reloaded page shows it
// again from there.
import type { AddressInfo } from 'node:net';
import { resolve } from 'node:path';
import vue from '@vitejs/plugin-vue';
import type { BrowserContext, Page } from 'playwright-core';
import { createServer, type ViteDevServer } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEMO, startApp, type AppHarness } from '../support/service';

const storeDir = import.meta.dirname;
const webDir = resolve(storeDir, '../../..');

let app: AppHarness;
let server: ViteDevServer;
let pageUrl: string;
let context: BrowserContext | undefined;

beforeAll(async () => {
  app = await startApp();
  server = await createServer({
    configFile: false,
    root: storeDir,
    cacheDir: resolve(webDir, 'test-results/store-vite-cache'),
    logLevel: 'error',
    plugins: [vue()],
    resolve: { alias: { '@': resolve(webDir, 'src') } },
    define: {
      __QUORVELLE_DEFAULT_SERVER__: JSON.stringify(app.service.url),
      __QUORVELLE_PROBE_PORT__: '47392',
    },
    optimizeDeps: { include: ['vue', 'pinia'] },
    server: { host: '127.0.0.1', port: 0, strictPort: true, hmr: false, fs: { allow: [webDir] } },
  });
  await server.listen();
  const { port } = server.httpServer?.address() as AddressInfo;
  pageUrl = `http://127.0.0.1:${port}/`;
});

afterAll(async () => {
  await context?.close();
  await server?.close();
  await app?.close();
});

async function storePage(token: string): Promise<Page> {
  context = await app.browser.newContext();
  await context.addInitScript(
    (entries) => {
      if (sessionStorage.getItem('seeded') !== null) return;
      sessionStorage.setItem('seeded', '1');
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    },
    { 'quorvelle.server': app.service.url, 'quorvelle.token': token },
  );
  const page = await context.newPage();
  await page.goto(pageUrl);
  await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
  return page;
}

/** The keys of the page's cache database, read straight from IndexedDB. */
function cachedKeys(page: Page) {
  return page.evaluate(
    () =>
      new Promise<{ version: number; stores: string[]; keys: string[]; index: string[] }>((done, fail) => {
        const request = indexedDB.open('quorvelle');
        request.onerror = () => fail(request.error);
        request.onsuccess = () => {
          const db = request.result;
          const store = db.transaction('kv').objectStore('kv');
          const keys = store.getAllKeys();
          const index = store.get('body:index');
          store.transaction.oncomplete = () => {
            done({
              version: db.version,
              stores: [...db.objectStoreNames],
              keys: (keys.result as string[]).sort(),
              index: (index.result as string[] | undefined) ?? [],
            });
            db.close();
          };
        };
      }),
  );
}

describe('the offline copy', () => {
  it('shows the last loaded view from IndexedDB once the service is stopped', async () => {
    const page = await storePage(await app.token(DEMO.alice));

    const online = await page.evaluate(async () => {
      const store = window.mailStore;
      await store.loadAccounts();
      await store.reload();
      const first = store.items[0]!.id;
      await store.open(first);
      return {
        offline: store.offline,
        accounts: store.accounts.map((a) => a.id),
        folders: store.folders.length,
        rows: store.items.map((r) => r.id),
        opened: store.openMessage?.id ?? null,
        subject: store.openMessage?.subject ?? null,
      };
    });
    expect(online.offline).toBe(false);
    expect(online.accounts.length).toBeGreaterThan(0);
    expect(online.rows.length).toBeGreaterThan(0);
    expect(online.opened).toBe(online.rows[0]);

    await expect.poll(async () => (await cachedKeys(page)).index, { timeout: 30_000 }).toEqual([online.opened]);
    const stored = await cachedKeys(page);
    expect(stored.version).toBe(1);
    expect(stored.stores).toEqual(['kv']);
    expect(stored.keys).toEqual(
      expect.arrayContaining(['accounts', 'folders', 'list:unified:inbox:t', `body:${online.opened}`, 'body:index']),
    );

    await app.service.close();
    await page.reload();
    await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });

    const offline = await page.evaluate(async (opened) => {
      const store = window.mailStore;
      await store.loadAccounts();
      await store.reload();
      await store.open(opened);
      return {
        loaded: store.loaded,
        offline: store.offline,
        accounts: store.accounts.map((a) => a.id),
        folders: store.folders.length,
        rows: store.items.map((r) => r.id),
        listError: store.listError,
        opened: store.openMessage?.id ?? null,
        subject: store.openMessage?.subject ?? null,
        openError: store.openError,
      };
    }, online.opened);
    expect(offline).toEqual({
      loaded: true,
      offline: true,
      accounts: online.accounts,
      folders: online.folders,
      rows: online.rows,
      listError: null,
      opened: online.opened,
      subject: online.subject,
      openError: null,
    });

    // A message never opened has no stored copy: the reader shows the failure.
    const missing = await page.evaluate(async (id) => {
      await window.mailStore.open(id);
      return window.mailStore.openError;
    }, online.rows[1] ?? 'none');
    expect(missing).toBe('network error');
  });
});
