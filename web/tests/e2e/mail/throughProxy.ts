// The mail page opened through the fault proxy, with what a user would not see
// but the tests judge recorded: the page's uncaught errors and its warnings
// about service records it dropped.
import type { BrowserContext, ConsoleMessage, Page } from 'playwright-core';
import type { FaultProxy } from '../support/faultProxy';
import type { AppHarness } from '../support/service';

export const ROWS = '[data-pane="list"] [data-id]';
export const FOLDER_ROWS = '[data-pane="sidebar"] [data-folder-id]';
export const WAIT = { timeout: 20_000 };

export interface Watched {
  context: BrowserContext;
  page: Page;
  /** Uncaught errors of the page. */
  errors: Error[];
  /** The page's warnings about records it dropped. */
  dropped: string[];
}

/** The page signed in with `token`, its stored server the proxy's address. */
export async function openThroughProxy(app: AppHarness, proxy: FaultProxy, token: string, path = '/mail'): Promise<Watched> {
  const errors: Error[] = [];
  const dropped: string[] = [];
  const { context, page } = await app.open({
    token,
    path,
    storage: { 'quorvelle.server': proxy.url },
    beforeStart(starting) {
      starting.on('pageerror', (error) => errors.push(error));
      starting.on('console', (message: ConsoleMessage) => {
        if (message.type() === 'warning' && message.text().startsWith('Dropped a ')) dropped.push(message.text());
      });
    },
  });
  return { context, page, errors, dropped };
}

export function shownIds(page: Page): Promise<string[]> {
  return page.locator(ROWS).evaluateAll((rows) => rows.map((row) => row.getAttribute('data-id') ?? ''));
}

/** Two frames rendered: what the page did with an answer already in is on screen. */
export function painted(page: Page): Promise<void> {
  return page.evaluate(() => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve()))));
}
