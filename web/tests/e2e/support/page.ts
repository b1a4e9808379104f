// Where a page is, as the router sees it.
import type { Page } from 'playwright-core';
import { expect } from 'vitest';

/** The page's path and query. */
export function where(page: Page): Promise<string> {
  return page.evaluate(() => window.location.pathname + window.location.search);
}

/** Waits until the page's path and query are `expected`. */
export async function settled(page: Page, expected: string): Promise<void> {
  await expect.poll(() => where(page), { timeout: 15_000 }).toBe(expected);
}
