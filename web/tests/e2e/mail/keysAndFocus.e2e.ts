// The keyboard as a newcomer meets it in Chromium against the contract
// service: one row looks chosen while j and k open others, and the composer's
// fields follow one another under Tab with no letter reaching the list.
import type { Page, Request } from 'playwright-core';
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

async function openMail(path = '/mail/inbox') {
  const opened = await app.open({ token, path, viewport: { width: 1400, height: 900 } });
  await opened.page.waitForSelector('[data-pane="list"] [data-id]', { timeout: 20_000 });
  return opened;
}

function rowIds(page: Page): Promise<string[]> {
  return page.$$eval('[data-pane="list"] [data-id]', (rows) => rows.map((row) => row.getAttribute('data-id')!));
}

function focused(page: Page): Promise<{ row: string | null; label: string | null }> {
  return page.evaluate(() => {
    const element = document.activeElement;
    return { row: element?.getAttribute('data-id') ?? null, label: element?.getAttribute('aria-label') ?? null };
  });
}

/** The requests that act on messages or open a reply, from now on. */
function listActions(page: Page): string[] {
  const seen: string[] = [];
  page.on('request', (request: Request) => {
    const path = new URL(request.url()).pathname;
    if (request.method() === 'POST' && path.endsWith('/mail/messages/actions')) seen.push(`${request.method()} ${path} ${request.postData()}`);
  });
  return seen;
}

describe('the list under j and k', () => {
  it('moves the focus with the open row, so one row looks chosen', async () => {
    const { page, context } = await openMail();
    const ids = await rowIds(page);
    await page.click(`[data-id="${ids[0]}"]`);
    await page.waitForURL(`**/mail/inbox/${ids[0]}`);
    expect((await focused(page)).row).toBe(ids[0]);

    await page.keyboard.press('j');
    await page.waitForURL(`**/mail/inbox/${ids[1]}`);
    await expect.poll(async () => (await focused(page)).row).toBe(ids[1]);
    await page.keyboard.press('j');
    await page.waitForURL(`**/mail/inbox/${ids[2]}`);
    await expect.poll(async () => (await focused(page)).row).toBe(ids[2]);
    await page.keyboard.press('k');
    await page.waitForURL(`**/mail/inbox/${ids[1]}`);
    await expect.poll(async () => (await focused(page)).row).toBe(ids[1]);
    expect(await page.$$eval('[data-pane="list"] [data-id][aria-current="true"]', (rows) => rows.map((row) => row.getAttribute('data-id')))).toEqual([
      ids[1],
    ]);
    await context.close();
  });
});

describe('the composer under the keyboard', () => {
  it('goes from To to Subject under Tab, and the Cc/Bcc button hands the focus to Cc; letters typed stay in the letter', async () => {
    const { page, context } = await openMail();
    const ids = await rowIds(page);
    await page.click(`[data-id="${ids[0]}"]`);
    await page.waitForURL(`**/mail/inbox/${ids[0]}`);
    const actions = listActions(page);
    await page.keyboard.press('c');
    const dialog = page.locator('[data-compose-dialog]');
    await dialog.waitFor();
    await expect.poll(async () => (await focused(page)).label).toBe('To');
    // The shortcut hint reads as this system's keyboard does.
    expect(await dialog.locator('[data-slot="compose-send-hint"]').innerText()).toBe('Ctrl+Enter');

    await page.keyboard.type('bob@example.com');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    expect((await focused(page)).label).toBe('Subject');

    await dialog.locator('[data-action="show-copies"]').focus();
    await page.keyboard.press('Space');
    await expect.poll(async () => (await focused(page)).label).toBe('Cc');
    await page.keyboard.type('sau');
    expect(await dialog.getByRole('combobox', { name: 'Cc', exact: true }).inputValue()).toBe('sau');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    expect((await focused(page)).label).toBe('Subject');
    await page.keyboard.type('status update');
    expect(await dialog.getByRole('textbox', { name: 'Subject', exact: true }).inputValue()).toBe('status update');
    expect(await dialog.getByRole('heading').innerText()).toBe('New message');
    expect(actions).toEqual([]);
    await context.close();
  });
});
