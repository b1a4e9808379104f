// Where a page is, as the router sees it, and what it asks the opener to open.
import type { BrowserContext, Page } from 'playwright-core';
import { expect } from 'vitest';

/** The page's path and query. */
export function where(page: Page): Promise<string> {
  return page.evaluate(() => window.location.pathname + window.location.search);
}

/** Waits until the page's path and query are `expected`. */
export async function settled(page: Page, expected: string): Promise<void> {
  await expect.poll(() => where(page), { timeout: 15_000 }).toBe(expected);
}

/**
 * The browser's opener standing for the shell's: `window.open` in the top page
 * only records what it was asked to open, into `opened`.
 */
export async function recordOpens(context: BrowserContext, opened: string[]): Promise<void> {
  await context.exposeBinding('__recordOpen', (_source, address: string) => {
    opened.push(address);
  });
  await context.addInitScript(() => {
    if (window !== window.top) return;
    const record = (window as unknown as { __recordOpen: (address: string) => void }).__recordOpen;
    window.open = (address?: string | URL) => {
      record(String(address));
      return null;
    };
  });
}
