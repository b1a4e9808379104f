// What the mail page leaves in the browser's history.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEMO, startApp, type AppHarness } from '../support/service';

let app: AppHarness;
let token: string;

beforeAll(async () => {
  app = await startApp();
  token = await app.token(DEMO.alice);
});

afterAll(async () => {
  await app?.close();
});

function rowIds(page: Page): Promise<string[]> {
  return page.$$eval('[data-pane="list"] [data-id]', (rows) => rows.map((row) => row.getAttribute('data-id')!));
}

function path(page: Page): string {
  return new URL(page.url()).pathname;
}

function historyLength(page: Page): Promise<number> {
  return page.evaluate(() => history.length);
}

async function openMail(route: string) {
  const opened = await app.open({ token, path: route, viewport: { width: 1400, height: 900 } });
  await opened.page.waitForSelector('[data-pane="list"] [data-id]', { timeout: 20_000 });
  return opened;
}

describe('mail history', () => {
  it('keeps one entry for a run of opened messages, so Back leaves the message for the view', async () => {
    const { page, context } = await openMail('/mail/inbox');
    const ids = await rowIds(page);
    const start = await historyLength(page);

    await page.click(`[data-pane="list"] [data-id="${ids[0]}"]`);
    await page.waitForURL(`**/mail/inbox/${ids[0]}`);
    await page.click(`[data-pane="list"] [data-id="${ids[1]}"]`);
    await page.waitForURL(`**/mail/inbox/${ids[1]}`);
    await page.keyboard.press('ArrowDown');
    await page.waitForURL(`**/mail/inbox/${ids[2]}`);
    await expect.poll(() => page.getAttribute(`[data-id="${ids[2]}"]`, 'aria-current')).toBe('true');
    expect(await historyLength(page)).toBe(start + 1);

    await page.goBack();
    await expect.poll(() => path(page)).toBe('/mail/inbox');
    await expect.poll(() => page.$$('[data-pane="list"] [data-id][aria-current="true"]').then((rows) => rows.length)).toBe(0);
    await context.close();
  });

  it('pushes a change of view, so Back comes back to the open message', async () => {
    const { page, context } = await openMail('/mail/inbox');
    const ids = await rowIds(page);
    await page.click(`[data-pane="list"] [data-id="${ids[0]}"]`);
    await page.waitForURL(`**/mail/inbox/${ids[0]}`);

    await page.click('[data-pane="sidebar"] [data-folder-id]');
    await expect.poll(() => path(page).split('/').length).toBe(3);
    expect(path(page)).not.toBe('/mail/inbox');
    await page.waitForSelector('[data-pane="list"] [data-id]');
    const folderPath = path(page);
    const folderIds = await rowIds(page);
    await page.click(`[data-pane="list"] [data-id="${folderIds[0]}"]`);
    await page.waitForURL(`**${folderPath}/${folderIds[0]}`);

    await page.goBack();
    await expect.poll(() => path(page)).toBe(folderPath);
    await page.goBack();
    await expect.poll(() => path(page)).toBe(`/mail/inbox/${ids[0]}`);
    await expect.poll(() => page.getAttribute(`[data-id="${ids[0]}"]`, 'aria-current')).toBe('true');
    await context.close();
  });
});
