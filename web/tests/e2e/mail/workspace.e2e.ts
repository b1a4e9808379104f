// The mail workspace as a new user meets it: the demo user with several
// mailboxes, in Chromium against the contract service.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEMO, startApp, type AppHarness } from '../support/service';

let app: AppHarness;
let token: string;

interface FolderRecord {
  id: string;
  accountId: string;
  role: string;
  name: string;
  displayName: string;
}
interface AccountRecord {
  id: string;
  email: string;
}

beforeAll(async () => {
  app = await startApp();
  token = await app.token(DEMO.alice);
});

afterAll(async () => {
  await app?.close();
});

const rest = <T>(path: string) => app.rest<T>(token, path);

/** The Gmail mailbox's first folder with one of the roles, in the order given. */
async function gmailFolder(...roles: string[]): Promise<FolderRecord> {
  const accounts = await rest<AccountRecord[]>('/mail/accounts');
  const gmail = accounts.find((account) => account.email.endsWith('@gmail.com'))!;
  const folders = await rest<FolderRecord[]>('/mail/folders');
  for (const role of roles) {
    const found = folders.find((folder) => folder.accountId === gmail.id && folder.role === role);
    if (found !== undefined) return found;
  }
  throw new Error(`no Gmail folder with a role among ${roles.join(', ')}`);
}

/** Every row of a folder in the order the service lists them, following the cursor to the end. */
async function allRows(folderId: string): Promise<string[]> {
  const ids: string[] = [];
  let cursor = '';
  let older = false;
  for (let page = 0; page < 100; page += 1) {
    const query = new URLSearchParams({ folder: folderId, limit: '50', threads: 'true' });
    if (cursor !== '') query.set('cursor', cursor);
    if (older) query.set('older', 'true');
    const answer = await rest<{ items: Array<{ id: string }>; nextCursor?: string; more?: string }>(
      `/mail/messages?${query.toString()}`,
    );
    ids.push(...answer.items.map((item) => item.id));
    if (!answer.nextCursor) return ids;
    cursor = answer.nextCursor;
    older = answer.more === 'server';
  }
  throw new Error('the folder never ended');
}

async function openMail(path = '/mail', width = 1400, height = 900) {
  const opened = await app.open({ token, path, viewport: { width, height } });
  await opened.page.waitForSelector('[data-id]', { timeout: 20_000 });
  return opened;
}

function rowIds(page: Page): Promise<string[]> {
  return page.$$eval('[data-pane="list"] [data-id]', (rows) => rows.map((row) => row.getAttribute('data-id')!));
}

function title(page: Page): Promise<string> {
  return page.locator('[data-pane="list"] [data-testid="list-title"]').innerText();
}

describe('mail workspace', () => {
  it('shows all inboxes of every mailbox, then a folder chosen in the sidebar', async () => {
    const { page, context } = await openMail();
    expect(await title(page)).toBe('All Inboxes');
    expect(new URL(page.url()).pathname).toBe('/mail');
    // Rows of several mailboxes carry their mailbox's marker.
    const markers = await page.$$eval('[data-pane="list"] [role="img"][title]', (marks) =>
      marks.map((mark) => mark.getAttribute('title')),
    );
    expect(new Set(markers).size).toBeGreaterThan(1);

    const inbox = await gmailFolder('inbox');
    await page.click(`[data-pane="sidebar"] [data-folder-id="${inbox.id}"]`);
    await page.waitForURL(`**/mail/${inbox.id}`);
    await expect.poll(() => title(page)).toBe('Inbox');
    const expected = (await allRows(inbox.id)).slice(0, 3);
    await expect.poll(async () => (await rowIds(page)).slice(0, 3)).toEqual(expected);
    expect(await page.getAttribute(`[data-folder-id="${inbox.id}"]`, 'aria-current')).toBe('page');
    await context.close();
  });

  it('names the recipient on a row of Sent, where the sender is the user', async () => {
    const sent = await gmailFolder('sent');
    type Person = { name: string; email: string };
    const listed = await rest<{ items: Array<{ id: string; from: Person; to?: Person[]; thread?: unknown }> }>(
      `/mail/messages?folder=${sent.id}&limit=50&threads=true`,
    );
    const letter = listed.items.find((item) => item.to?.length === 1)!;
    expect(letter).toBeDefined();
    const recipient = letter.to![0]!;
    const { page, context } = await openMail(`/mail/${sent.id}`);
    const line = page.locator(`[data-id="${letter.id}"] span.truncate`).first();
    await expect.poll(async () => (await line.innerText()).trim()).toBe(recipient.name.trim() || recipient.email);
    expect(recipient.email).not.toBe(letter.from.email);
    await context.close();
  });

  it('pages to the end of a long folder and never renders all its rows', async () => {
    const inbox = await gmailFolder('inbox');
    const expected = await allRows(inbox.id);
    expect(expected.length).toBeGreaterThan(50);
    const { page, context } = await openMail(`/mail/${inbox.id}`);
    const scroller = page.locator('[data-testid="message-scroller"]');
    await expect
      .poll(
        async () => {
          await scroller.evaluate((element) => element.scrollTo(0, element.scrollHeight));
          const ids = await rowIds(page);
          return ids[ids.length - 1];
        },
        { timeout: 30_000, interval: 300 },
      )
      .toBe(expected[expected.length - 1]);
    const rendered = (await rowIds(page)).length;
    expect(rendered).toBeLessThan(expected.length);
    expect(rendered).toBeLessThanOrEqual(Math.ceil(900 / 56) + 16);
    await context.close();
  });

  it('goes on paging while the sentinel never leaves its range (a window taller than a page)', async () => {
    const inbox = await gmailFolder('inbox');
    const expected = await allRows(inbox.id);
    const { page, context } = await openMail(`/mail/${inbox.id}`, 1400, 6000);
    // No scrolling at all: the pager asks again after each page on its own.
    await expect
      .poll(async () => (await rowIds(page)).length, { timeout: 20_000 })
      .toBeGreaterThan(50);
    expect((await rowIds(page)).slice(50, 52)).toEqual(expected.slice(50, 52));
    await context.close();
  });

  it('archives three rows chosen with Shift-click, and they stay archived after a reload', async () => {
    const inbox = await gmailFolder('inbox');
    const { page, context } = await openMail(`/mail/${inbox.id}`);
    await expect.poll(() => title(page)).toBe('Inbox');
    const before = await rowIds(page);
    const chosen = before.slice(1, 4);
    await page.click(`[data-id="${chosen[0]}"]`);
    await page.waitForURL(`**/mail/${inbox.id}/${chosen[0]}`);
    await page.click(`[data-id="${chosen[2]}"]`, { modifiers: ['Shift'] });
    const bar = page.locator('[data-testid="bulk-bar"]');
    await bar.waitFor();
    expect(await bar.innerText()).toContain('3 selected');
    await bar.getByRole('button', { name: 'Archive', exact: true }).click();
    await page.getByText(/\d+ archived/).waitFor();
    await expect.poll(async () => (await rowIds(page)).filter((id) => chosen.includes(id))).toEqual([]);

    await page.reload();
    await page.waitForSelector('[data-id]');
    await expect.poll(() => title(page)).toBe('Inbox');
    expect((await rowIds(page)).filter((id) => chosen.includes(id))).toEqual([]);
    // Archiving lands in the Archive folder, or in All Mail where there is none.
    const archive = await gmailFolder('archive', 'all');
    const archived = await allRows(archive.id);
    for (const id of chosen) expect(archived).toContain(id);
    await context.close();
  });

  it('creates, renames and deletes a folder', async () => {
    const inbox = await gmailFolder('inbox');
    const { page, context } = await openMail(`/mail/${inbox.id}`);
    const block = page.locator(`[data-pane="sidebar"] section[data-account-id="${inbox.accountId}"]`);
    await block.getByRole('button', { name: 'New folder' }).click();
    const prompt = page.getByRole('dialog');
    await prompt.getByText('Folder name').waitFor();
    await prompt.locator('input').fill('  Travel plans  ');
    await prompt.getByRole('button', { name: 'Save' }).click();
    const row = block.locator('[data-folder-id]', { hasText: 'Travel plans' });
    await row.waitFor();

    await row.hover();
    await row.getByRole('button', { name: 'Folder actions' }).click();
    await page.getByRole('menuitem', { name: 'Rename' }).click();
    const input = page.getByRole('dialog').locator('input');
    expect(await input.inputValue()).toBe('Travel plans');
    await input.fill('Trips');
    await page.keyboard.press('Enter');
    const renamed = block.locator('[data-folder-id]', { hasText: 'Trips' });
    await renamed.waitFor();

    // Open it, so deleting it has to bring the view back to all inboxes.
    await renamed.click();
    await expect.poll(() => title(page)).toBe('Trips');
    await renamed.getByRole('button', { name: 'Folder actions' }).click();
    await page.getByRole('menuitem', { name: 'Delete folder' }).click();
    const question = page.getByRole('dialog');
    expect(await question.innerText()).toContain('Delete folder “Trips” and the messages in it?');
    await question.getByRole('button', { name: 'Delete' }).click();
    await renamed.waitFor({ state: 'detached' });
    await expect.poll(() => title(page)).toBe('All Inboxes');
    const names = (await rest<FolderRecord[]>('/mail/folders')).map((folder) => folder.displayName);
    expect(names).not.toContain('Trips');
    expect(names).not.toContain('Travel plans');
    await context.close();
  });

  it('opens the next row with ArrowDown, and keys stay out of the search field', async () => {
    const { page, context } = await openMail('/mail/inbox');
    const ids = await rowIds(page);
    await page.keyboard.press('ArrowDown');
    await page.waitForURL(`**/mail/inbox/${ids[0]}`);
    await page.keyboard.press('j');
    await page.waitForURL(`**/mail/inbox/${ids[1]}`);
    expect(await page.getAttribute(`[data-id="${ids[1]}"]`, 'aria-current')).toBe('true');
    await page.keyboard.press('/');
    const search = page.locator('[data-pane="list"] input[type="search"]');
    await search.waitFor();
    await expect.poll(() => search.evaluate((el) => el === document.activeElement)).toBe(true);
    await page.keyboard.press('Delete');
    await page.keyboard.press('e');
    expect(await rowIds(page)).toContain(ids[1]);

    // Archiving the focused row by key hands the focus to the row in its place.
    await page.keyboard.press('Escape');
    await page.locator(`[data-id="${ids[1]}"]`).focus();
    await page.keyboard.press('e');
    await expect.poll(async () => (await rowIds(page)).includes(ids[1]!)).toBe(false);
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('data-id'))).toBe(ids[2]);
    // The store opened the next message; the address follows it.
    await page.waitForURL(`**/mail/inbox/${ids[2]}`);
    await context.close();
  });

  it('opens a row’s menu by the secondary click and by Shift+F10, and acts on that row', async () => {
    const { page, context } = await openMail('/mail/inbox');
    const ids = await rowIds(page);
    const target = ids[2]!;
    const row = page.locator(`[data-id="${target}"]`);
    const wasUnread = (await row.innerText()).includes('Unread');
    await row.click({ button: 'right' });
    const menu = page.locator('[data-testid="row-menu"]');
    await menu.waitFor();
    expect(await row.getAttribute('class')).toContain('bg-selected');
    await menu.getByRole('menuitem', { name: wasUnread ? 'Mark as read' : 'Mark as unread' }).click();
    await menu.waitFor({ state: 'detached' });
    await expect.poll(async () => (await row.innerText()).includes('Unread')).toBe(!wasUnread);
    // The route did not move: a menu action opens nothing.
    expect(new URL(page.url()).pathname).toBe('/mail/inbox');

    await row.focus();
    await page.keyboard.press('Shift+F10');
    await menu.waitFor();
    const box = (await row.boundingBox())!;
    const placed = (await menu.boundingBox())!;
    // Within the opening zoom, which starts from 95 % around that point.
    expect(Math.abs(placed.x - (box.x + 40))).toBeLessThan(8);
    expect(Math.abs(placed.y - (box.y + 24))).toBeLessThan(8);
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    await context.close();
  });

  it('deletes for good from a row in the Trash only after the question is answered OK', async () => {
    const trash = await gmailFolder('trash');
    const { page, context } = await openMail(`/mail/${trash.id}`);
    const target = (await rowIds(page))[0]!;
    const row = page.locator(`[data-id="${target}"]`);
    const questions: string[] = [];
    let answer = false;
    page.on('dialog', (dialog) => {
      questions.push(dialog.message());
      void (answer ? dialog.accept() : dialog.dismiss());
    });
    await row.click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Delete permanently' }).click();
    await expect.poll(() => questions.length).toBe(1);
    expect(questions[0]).toBe('Permanently delete this message?');
    // A chance for a deletion sent despite the answer to show.
    await page.waitForTimeout(300);
    expect(await rowIds(page)).toContain(target);
    expect(await allRows(trash.id)).toContain(target);

    answer = true;
    await row.click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Delete permanently' }).click();
    await expect.poll(async () => (await rowIds(page)).includes(target)).toBe(false);
    await expect.poll(async () => (await allRows(trash.id)).includes(target)).toBe(false);
    const archive = await gmailFolder('archive', 'all');
    expect(await allRows(archive.id)).not.toContain(target);
    await context.close();
  });

  it("deletes for good from the reader's More menu only after the same question is answered OK", async () => {
    const trash = await gmailFolder('trash');
    const { page, context } = await openMail(`/mail/${trash.id}`);
    const target = (await rowIds(page))[0]!;
    const questions: string[] = [];
    let answer = false;
    page.on('dialog', (dialog) => {
      questions.push(dialog.message());
      void (answer ? dialog.accept() : dialog.dismiss());
    });
    await page.locator(`[data-id="${target}"]`).click();
    const more = page.locator('[data-pane="reader"]').getByRole('button', { name: 'More', exact: true });
    await more.click();
    await page.getByRole('menuitem', { name: 'Delete permanently' }).click();
    await expect.poll(() => questions.length).toBe(1);
    expect(questions[0]).toBe('Permanently delete this message?');
    // A chance for a deletion sent despite the answer to show.
    await page.waitForTimeout(300);
    expect(await rowIds(page)).toContain(target);
    expect(await allRows(trash.id)).toContain(target);

    answer = true;
    await more.click();
    await page.getByRole('menuitem', { name: 'Delete permanently' }).click();
    await expect.poll(() => questions.length).toBe(2);
    await expect.poll(async () => (await allRows(trash.id)).includes(target)).toBe(false);
    await expect.poll(async () => (await rowIds(page)).includes(target)).toBe(false);
    await context.close();
  });

  it('sends a user without mailboxes to the welcome page, keeping the path', async () => {
    const carol = await app.token(DEMO.carol);
    const { page, context } = await app.open({ token: carol, path: '/mail/some-folder' });
    await page.waitForURL('**/welcome?**');
    expect(new URL(page.url()).searchParams.get('next')).toBe('/mail/some-folder');
    await context.close();
  });

  it('searches, filters unread and says when the connection is gone', async () => {
    const { page, context } = await openMail('/mail/inbox');
    const all = await rowIds(page);
    await page.keyboard.press('Control+k');
    const search = page.locator('[data-pane="list"] input[type="search"]');
    await search.waitFor();
    await search.fill('Quarterly report');
    await expect.poll(async () => (await rowIds(page)).length).toBeLessThan(all.length);
    const subjects = await page.$$eval('[data-pane="list"] [data-id]', (rows) => rows.map((row) => row.textContent ?? ''));
    expect(subjects.every((text) => /quarterly/i.test(text))).toBe(true);
    await search.press('Escape');
    await search.waitFor({ state: 'detached' });
    await expect.poll(() => rowIds(page)).toEqual(all);

    const filter = page.getByRole('button', { name: 'Unread only' });
    await filter.click();
    expect(await filter.getAttribute('aria-pressed')).toBe('true');
    await expect.poll(async () => (await rowIds(page)).length).toBeLessThan(all.length);
    const states = await page.$$eval('[data-pane="list"] [data-id] .sr-only', (marks) => marks.map((m) => m.textContent ?? ''));
    expect(states.every((text) => text.includes('Unread'))).toBe(true);
    await filter.click();
    await expect.poll(() => rowIds(page)).toEqual(all);
    // The list asked again for all rows; an answer still on its way when the network goes would
    // count as a connection and take the notice away again.
    await page.locator('[data-pane="list"] [role="list"]:not([aria-busy])').waitFor({ timeout: 30_000 });

    // The browser tells a change of its own view of the network: where it sees no network at all
    // (a namespace with only a loopback) it is offline from the start and tells nothing.
    expect(await page.evaluate(() => navigator.onLine), 'the browser sees a network').toBe(true);
    await context.setOffline(true);
    await page.getByText('No connection — showing cached mail').waitFor();
    await context.setOffline(false);
    await page.getByText('No connection — showing cached mail').waitFor({ state: 'detached' });
    await context.close();
  });

  it('keeps the pane sizes a user dragged, for the next start', async () => {
    const { page, context } = await openMail('/mail', 1400);
    const list = page.locator('[data-pane="list"]');
    const before = (await list.boundingBox())!.width;
    const stored = () => page.evaluate(() => localStorage.getItem('reka:quorvelle-panes'));
    const initial = await stored();
    const handle = page.locator('#reader-handle');
    const box = (await handle.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + 300);
    await page.mouse.down();
    await page.mouse.move(box.x + 150, box.y + 300, { steps: 8 });
    await page.mouse.up();
    const after = (await list.boundingBox())!.width;
    expect(after).toBeGreaterThan(before + 100);
    // Written a moment after the drag ends.
    await expect.poll(stored).not.toBe(initial);
    await page.reload();
    await page.waitForSelector('[data-id]');
    expect(Math.abs((await list.boundingBox())!.width - after)).toBeLessThan(3);
    await context.close();
  });

  it('signs out from the profile menu', async () => {
    const own = await app.token(DEMO.alice);
    const { page, context } = await app.open({ token: own, path: '/mail' });
    await page.waitForSelector('[data-id]');
    await page.click('[data-testid="profile-button"]');
    // Signing out names the sign-in page first and then reloads; read the storage in the new page.
    const reloaded = page.waitForEvent('load');
    await page.getByRole('menuitem', { name: 'Sign out' }).click();
    await reloaded;
    await page.waitForURL('**/auth**');
    expect(await page.evaluate(() => localStorage.getItem('quorvelle.token'))).toBeNull();
    await context.close();
  });

  it.each([
    [1200, 'desktop'],
    [1199, 'tablet'],
    [768, 'tablet'],
    [767, 'phone'],
  ])('lays the page out for %i px as %s', async (width, layout) => {
    const { page, context } = await openMail('/mail', width);
    expect(await page.getAttribute('[data-page="MailPage"]', 'data-layout')).toBe(layout);
    const sidebarPane = await page.locator('[data-pane="sidebar"]').count();
    const readerVisible = await page.locator('[data-pane="reader"]').isVisible();
    const menuButton = page.locator('[data-pane="list"] header').getByRole('button', { name: 'Mailboxes', exact: true });
    if (layout === 'desktop') {
      expect(sidebarPane).toBe(1);
      expect(readerVisible).toBe(true);
      expect(await menuButton.count()).toBe(0);
    } else {
      expect(sidebarPane).toBe(0);
      expect(readerVisible).toBe(layout === 'tablet');
      await menuButton.click();
      const drawer = page.locator('[data-testid="sidebar-drawer"]');
      await drawer.waitFor();
      expect(await drawer.getByText('All Inboxes').isVisible()).toBe(true);
      // The panel itself takes the focus, not its first control.
      await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe('sidebar-drawer');
      // Measured once its slide-in has ended.
      await expect.poll(async () => (await drawer.boundingBox())?.x).toBe(8);
      expect((await drawer.boundingBox())!.width).toBe(Math.min(320, width - 48));
      await page.keyboard.press('Escape');
      await drawer.waitFor({ state: 'detached' });
    }
    if (layout === 'phone') {
      const first = (await rowIds(page))[0]!;
      await page.click(`[data-id="${first}"]`);
      await page.locator('[data-pane="reader"]').waitFor();
      expect(await page.locator('[data-pane="list"]').isVisible()).toBe(false);
    }
    await context.close();
  });
});
