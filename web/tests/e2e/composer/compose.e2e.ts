// Writing mail as a new user does it, in Chromium against the contract
// service: a letter with a chip recipient and a file, its draft kept on the
// service, continued from Drafts and sent; and a service that fails the save
// losing nothing.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEMO, startApp, type AppHarness, type RestRequest } from '../support/service';
import { hostileHtml } from './corpus';

let app: AppHarness;
let token: string;

interface FolderRecord {
  id: string;
  accountId: string;
  role: string;
}
interface AccountRecord {
  id: string;
  email: string;
}
interface MessageRecord {
  id: string;
  subject: string;
  to: Array<{ email: string }>;
  body: { html: string; text: string };
  attachments: Array<{ filename: string }>;
}

beforeAll(async () => {
  app = await startApp();
  token = await app.token(DEMO.alice);
});

afterAll(async () => {
  await app?.close();
});

const rest = <T>(path: string, request?: RestRequest) => app.rest<T>(token, path, request);

/** The folder of a role in the mailbox the compose dialog sends from by default (the first). */
async function folderOf(role: string): Promise<FolderRecord> {
  const [first] = await rest<AccountRecord[]>('/mail/accounts');
  const folders = await rest<FolderRecord[]>('/mail/folders');
  const found = folders.find((folder) => folder.accountId === first!.id && folder.role === role);
  if (!found) throw new Error(`no ${role} folder`);
  return found;
}

async function messagesIn(role: string, subject: string): Promise<MessageRecord[]> {
  const folder = await folderOf(role);
  const page = await rest<{ items: Array<{ id: string; subject: string }> }>(`/mail/messages?folder=${folder.id}&limit=50`);
  const matching = page.items.filter((item) => item.subject === subject);
  return Promise.all(matching.map((item) => rest<MessageRecord>(`/mail/messages/${item.id}`)));
}

async function openMail(): Promise<Page> {
  const { page } = await app.open({ token, path: '/mail', viewport: { width: 1400, height: 900 } });
  await page.waitForSelector('[data-id]', { timeout: 20_000 });
  return page;
}

const dialog = (page: Page) => page.locator('[data-compose-dialog]');

async function startLetter(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'New message' }).first().click();
  await dialog(page).waitFor();
}

async function openFolder(page: Page, role: string): Promise<void> {
  const folder = await folderOf(role);
  await page.locator(`[data-pane="sidebar"] [data-folder-id="${folder.id}"]`).click();
}

describe('composing', () => {
  it('writes a letter, keeps it as a draft, continues it from Drafts and sends it', async () => {
    const page = await openMail();
    const subject = `Lunch plans ${Date.now()}`;
    await startLetter(page);

    // A new letter starts in the To field.
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('To');
    await page.keyboard.type('bob@quorvelle.test,');
    await expect.poll(() => dialog(page).locator('[data-slot="recipient-chip"]').allInnerTexts()).toEqual(['bob@quorvelle.test']);
    await dialog(page).getByRole('textbox', { name: 'Subject' }).fill(subject);
    await dialog(page).getByRole('textbox', { name: 'Write your message…' }).click();
    await page.keyboard.type('See you at noon by the fountain.');

    const chooser = page.waitForEvent('filechooser');
    await dialog(page).getByRole('button', { name: 'Attach files' }).click();
    await (await chooser).setFiles({ name: 'menu.txt', mimeType: 'text/plain', buffer: Buffer.from('soup, bread') });
    await expect.poll(() => dialog(page).locator('[data-slot="compose-attachments"]').innerText()).toContain('menu.txt');

    await dialog(page).getByText('Draft saved').waitFor({ timeout: 10_000 });
    const [stored] = await messagesIn('drafts', subject);
    expect(stored?.body.text).toBe('See you at noon by the fountain.');

    await dialog(page).getByRole('button', { name: 'Close' }).click();
    await dialog(page).waitFor({ state: 'detached' });

    await openFolder(page, 'drafts');
    await page.locator('[data-pane="list"] [data-id]', { hasText: subject }).first().click();
    await page.getByRole('button', { name: 'Continue draft' }).click();
    await dialog(page).waitFor();
    expect(await dialog(page).getByRole('textbox', { name: 'Subject' }).inputValue()).toBe(subject);
    expect(await dialog(page).locator('[data-slot="recipient-chip"]').allInnerTexts()).toEqual(['bob@quorvelle.test']);
    expect(await dialog(page).getByRole('textbox', { name: 'Write your message…' }).innerText()).toContain('See you at noon');

    // A draft keeps no files; the letter goes with the file chosen again.
    const again = page.waitForEvent('filechooser');
    await dialog(page).getByRole('button', { name: 'Attach files' }).click();
    await (await again).setFiles({ name: 'menu.txt', mimeType: 'text/plain', buffer: Buffer.from('soup, bread') });
    await dialog(page).getByRole('button', { name: 'Send', exact: true }).click();
    await page.getByText('Message sent').waitFor();
    await dialog(page).waitFor({ state: 'detached' });

    await openFolder(page, 'sent');
    await page.locator('[data-pane="list"] [data-id]', { hasText: subject }).first().waitFor();
    const [sent] = await messagesIn('sent', subject);
    expect(sent).toMatchObject({ to: [{ email: 'bob@quorvelle.test' }], attachments: [{ filename: 'menu.txt' }] });
    expect(sent!.body.html).toContain('See you at noon by the fountain.');
    // Sending drops the stored draft.
    await expect.poll(() => messagesIn('drafts', subject).then((found) => found.length)).toBe(0);
  });

  it('keeps the text while the service fails the save, and the dialog open while closing fails', async () => {
    const page = await openMail();
    const subject = `Unsaved ${Date.now()}`;
    await app.control('fail', { method: 'POST', path: '/mail/drafts', times: 2, status: 503, code: 'unavailable' });
    await startLetter(page);
    await dialog(page).getByRole('textbox', { name: 'Subject' }).fill(subject);
    await dialog(page).getByRole('textbox', { name: 'Write your message…' }).click();
    await page.keyboard.type('Words worth keeping.');

    const alert = dialog(page).getByRole('alert');
    await expect.poll(() => alert.innerText(), { timeout: 10_000 }).toBe('Could not save the draft. Please try again.');
    await dialog(page).getByRole('button', { name: 'Close' }).click();
    await expect.poll(() => alert.innerText()).toBe('Could not save the draft. Please try again.');
    expect(await dialog(page).isVisible()).toBe(true);
    expect(await dialog(page).getByRole('textbox', { name: 'Subject' }).inputValue()).toBe(subject);
    expect(await dialog(page).getByRole('textbox', { name: 'Write your message…' }).innerText()).toBe('Words worth keeping.');

    // The service is back: closing saves and closes.
    await dialog(page).getByRole('button', { name: 'Close' }).click();
    await dialog(page).waitFor({ state: 'detached' });
    const [stored] = await messagesIn('drafts', subject);
    expect(stored?.body.text).toBe('Words worth keeping.');
  });

  it('a reply quotes the remote images without loading them, and sends them', async () => {
    const tracker = 'http://127.0.0.1:9/open/tracker.gif';
    const [first] = await rest<AccountRecord[]>('/mail/accounts');
    const subject = `Newsletter ${Date.now()}`;
    await app.control('deliver', {
      to: first!.email,
      subject,
      text: 'Our news',
      html: `<p>Our news</p><img src="${tracker}" alt="pixel"><img src="https://127.0.0.1:9/banner.png" alt="banner">`,
      notify: false,
    });
    const page = await openMail();
    await page.locator('[data-pane="list"] [data-id]', { hasText: subject }).first().click();
    const requested: string[] = [];
    // The editor's own page only: the reader's body frame answers for itself.
    page.on('request', (request) => {
      if (request.frame() === page.mainFrame()) requested.push(request.url());
    });
    await page.getByRole('button', { name: 'Reply', exact: true }).first().click();
    await dialog(page).waitFor();
    const editor = dialog(page).getByRole('textbox', { name: 'Write your message…' });
    await expect.poll(() => editor.locator('img[data-held-src]').count()).toBe(2);
    // A reply has its recipient, so the caret waits at the start of the body.
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('role'))).toBe('textbox');
    expect(await editor.locator('img[src]').count()).toBe(0);
    await page.keyboard.type('Thanks!');
    await dialog(page).getByRole('button', { name: 'Send', exact: true }).click();
    await page.getByText('Message sent').waitFor();
    expect(requested.filter((url) => url.includes('127.0.0.1:9'))).toEqual([]);
    const [sent] = await messagesIn('sent', `Re: ${subject}`);
    expect(sent!.body.html).toContain(`<img src="${tracker}" alt="pixel">`);
    expect(sent!.body.html).toContain('Thanks!');
    expect(sent!.body.html).not.toContain('data-held-src');
  });

  it.each([
    ['the first sixty', 0, 60, 'ok link'],
    ['the rest, deep nesting included', 60, undefined, 'extras'],
  ])('pasted hostile HTML is cleaned in the editor (%s): nothing runs, loads or stays unsafe', async (_part, from, to, kept) => {
    const page = await openMail();
    const dialogs: string[] = [];
    page.on('dialog', (shown) => {
      dialogs.push(shown.message());
      void shown.dismiss();
    });
    const requested: string[] = [];
    page.on('request', (request) => requested.push(request.url()));
    await startLetter(page);
    const editor = dialog(page).getByRole('textbox', { name: 'Write your message…' });
    await editor.click();
    for (const html of hostileHtml.slice(from, to)) {
      await editor.evaluate((element, pasted) => {
        const data = new DataTransfer();
        data.setData('text/html', pasted);
        data.setData('text/plain', 'plain');
        element.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      }, html);
    }
    // Events of pasted images and the like fire after insertion; a chance for them to run.
    await page.waitForTimeout(500);
    const found = await editor.evaluate((element) => {
      const kept = new Set('A B STRONG I EM U S BR P DIV UL OL LI BLOCKQUOTE IMG SPAN H1 H2 H3 PRE CODE HR TABLE TBODY THEAD TFOOT TR TD TH'.split(' '));
      const problems: string[] = [];
      for (const node of Array.from(element.querySelectorAll('*'))) {
        if (!kept.has(node.tagName)) problems.push(node.tagName);
        for (const attribute of Array.from(node.attributes)) {
          if (attribute.name === 'href' && /^(https?:|mailto:)/i.test(attribute.value)) continue;
          if (attribute.name === 'src' && /^(cid:|data:image\/(png|gif|jpe?g|webp|avif|bmp);)/i.test(attribute.value)) continue;
          if (attribute.name === 'alt' || attribute.name === 'data-held-src') continue;
          // The editing host may style what its own commands insert; never a handler.
          if (attribute.name === 'style' && !/url\(|expression/i.test(attribute.value)) continue;
          problems.push(`${node.tagName}[${attribute.name}=${attribute.value}]`);
        }
      }
      return { problems, text: element.textContent ?? '' };
    });
    expect(found.problems).toEqual([]);
    expect(found.text).toContain(kept);
    expect(dialogs).toEqual([]);
    expect(requested.filter((url) => url.includes('127.0.0.1:9'))).toEqual([]);
  });

  it('a paste of thousands of elements goes in at the caret, and typing goes on after it', async () => {
    const page = await openMail();
    await startLetter(page);
    const editor = dialog(page).getByRole('textbox', { name: 'Write your message…' });
    await editor.click();
    await page.keyboard.type('Before');
    // Twenty thousand empty paragraphs: the editing host's own insertion did not finish them in minutes.
    await editor.evaluate((element, pasted) => {
      const data = new DataTransfer();
      data.setData('text/html', pasted);
      element.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, `${'<p></p>'.repeat(20_000)}<p>Pasted <b>end</b></p>`);
    await page.keyboard.type(' and after');
    const text = (await editor.innerText()).replace(/\s+/g, ' ').trim();
    expect(text).toBe('Before Pasted end and after');
    expect(await editor.locator('b').count()).toBe(1);
  });

  it('a pasted image goes in as a raster data address; an SVG, which can hold script, does not', async () => {
    const page = await openMail();
    await startLetter(page);
    const editor = dialog(page).getByRole('textbox', { name: 'Write your message…' });
    await editor.click();
    const paste = (name: string, type: string, content: string) =>
      editor.evaluate(
        (element, file) => {
          const data = new DataTransfer();
          data.items.add(new File([file.content], file.name, { type: file.type }));
          element.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
        },
        { name, type, content },
      );
    await paste('x.svg', 'image/svg+xml', '<svg xmlns="http://www.w3.org/2000/svg" onload="alert(1)"><script>alert(2)</script></svg>');
    await paste('x.png', 'image/png', 'not really a png');
    await expect.poll(() => editor.locator('img').count()).toBe(1);
    expect(await editor.locator('img').getAttribute('src')).toMatch(/^data:image\/png;base64,/);
    await dialog(page).getByRole('combobox', { name: 'To' }).fill('ann@example.com');
    await page.keyboard.press('Enter');
    await dialog(page).getByText('Draft saved').waitFor({ timeout: 10_000 });
  });

  it('on a phone fills the screen, sends from the header and shows a refusal with everything kept', async () => {
    const { page } = await app.open({ token, path: '/mail', viewport: { width: 390, height: 800 } });
    await page.waitForSelector('[data-id]', { timeout: 20_000 });
    await startLetter(page);
    const box = await dialog(page).boundingBox();
    expect(box).toMatchObject({ x: 0, y: 0, width: 390, height: 800 });
    await page.keyboard.type('Ann <ann@mail.invalid>;');
    await dialog(page).getByRole('button', { name: 'Cc/Bcc' }).click();
    await dialog(page).getByRole('combobox', { name: 'Bcc' }).fill('bob@quorvelle.test');
    await dialog(page).getByRole('textbox', { name: 'Subject' }).fill('Refused');
    // Only the header's round send button shows on a phone; the footer's is hidden.
    expect(await dialog(page).getByRole('button', { name: 'Send' }).count()).toBe(1);
    await dialog(page).locator('header').getByRole('button', { name: 'Send' }).click();
    await expect.poll(() => dialog(page).getByRole('alert').innerText()).toBe("Couldn't send: 550 5.1.2 Host unknown: mail.invalid");
    expect(await dialog(page).locator('[data-slot="recipient-chip"]').allInnerTexts()).toEqual(['Ann', 'bob@quorvelle.test']);
    expect(await dialog(page).getByRole('textbox', { name: 'Subject' }).inputValue()).toBe('Refused');
  });

  it('inserts a link at the caret through the link question, and refuses another scheme', async () => {
    const page = await openMail();
    await startLetter(page);
    const editor = dialog(page).getByRole('textbox', { name: 'Write your message…' });
    await editor.click();
    await page.keyboard.type('Docs: ');
    await dialog(page).getByRole('button', { name: 'Link', exact: true }).click();
    const question = page.getByRole('dialog', { name: 'Link address' });
    const field = question.getByRole('textbox', { name: 'URL' });
    expect(await field.inputValue()).toBe('https://');
    await field.fill('https://example.com/a?b=1&c=2');
    await question.getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => editor.locator('a').getAttribute('href')).toBe('https://example.com/a?b=1&c=2');
    expect(await editor.locator('a').innerText()).toBe('https://example.com/a?b=1&c=2');
    expect(await dialog(page).isVisible()).toBe(true);

    await editor.click();
    await page.keyboard.press('End');
    await dialog(page).getByRole('button', { name: 'Link', exact: true }).click();
    await field.fill('javascript:alert(1)');
    await question.getByRole('button', { name: 'Save' }).click();
    await page.getByText('Use an https://, http:// or mailto: link.').waitFor();
    // The letter is hidden from assistive technology while the question is open, so look it up by its place.
    const area = dialog(page).locator('[contenteditable]');
    expect(await area.locator('a').count()).toBe(1);
    expect((await area.innerText()).replace(/\u00a0/g, ' ')).toBe('Docs: https://example.com/a?b=1&c=2');
  });
  it('a mistyped second recipient keeps the letter open with its text, and the mended one goes out with the first', async () => {
    const page = await openMail();
    const subject = `Two recipients ${Date.now()}`;
    await startLetter(page);
    const to = dialog(page).getByRole('combobox', { name: 'To' });
    await to.click();
    await page.keyboard.type('first@quorvelle.test, second@quorvelle');
    await dialog(page).getByRole('textbox', { name: 'Subject' }).fill(subject);
    await dialog(page).locator('footer').getByRole('button', { name: 'Send' }).click();

    await expect.poll(() => dialog(page).getByRole('alert').innerText()).toBe('Invalid address: second@quorvelle');
    expect(await dialog(page).locator('[data-slot="recipient-chip"]').allInnerTexts()).toEqual(['first@quorvelle.test']);
    expect((await to.inputValue()).trim()).toBe('second@quorvelle');
    expect(await messagesIn('sent', subject)).toEqual([]);

    await to.fill('second@quorvelle.test');
    await page.keyboard.press('Control+Enter');
    await dialog(page).waitFor({ state: 'detached', timeout: 15_000 });
    await expect.poll(async () => (await messagesIn('sent', subject)).map((m) => m.to.map((a) => a.email)), { timeout: 15_000 }).toEqual([
      ['first@quorvelle.test', 'second@quorvelle.test'],
    ]);
  });
  it('a letter open when the service ends the session comes back after signing in again, and is saved', async () => {
    const own = await app.token(DEMO.alice);
    const { page } = await app.open({ token: own, path: '/mail', viewport: { width: 1400, height: 900 } });
    await page.waitForSelector('[data-id]', { timeout: 20_000 });
    const subject = `Written before the session ended ${Date.now()}`;
    await startLetter(page);
    await dialog(page).getByRole('textbox', { name: 'Subject' }).fill(subject);
    await dialog(page).getByRole('textbox', { name: 'Write your message…' }).click();
    await page.keyboard.type('Every word of this stays.');
    await dialog(page).locator('[data-slot="compose-file-input"]').setInputFiles({
      name: 'notes.txt',
      mimeType: 'text/plain',
      buffer: Buffer.from('notes'),
    });

    // Signed out from another device before the save two seconds later: the service refuses that save.
    const sessions = await app.rest<Array<{ id: string; current?: boolean }>>(own, '/me/sessions');
    const current = sessions.find((session) => session.current);
    await rest(`/me/sessions/${current!.id}`, { method: 'DELETE' });
    await expect.poll(() => page.evaluate(() => window.location.pathname), { timeout: 15_000 }).toBe('/auth');
    expect(await dialog(page).count()).toBe(0);

    await page.locator('[data-field="email"]').fill(DEMO.alice.email);
    await page.locator('[data-field="password"]').fill(DEMO.alice.password);
    await page.keyboard.press('Enter');
    await dialog(page).waitFor({ timeout: 15_000 });
    expect(await dialog(page).getByRole('textbox', { name: 'Subject' }).inputValue()).toBe(subject);
    expect(await dialog(page).getByRole('textbox', { name: 'Write your message…' }).innerText()).toBe('Every word of this stays.');
    expect(await dialog(page).locator('[data-slot="compose-attachments"]').innerText()).toContain('notes.txt');
    await expect.poll(() => dialog(page).locator('[data-slot="compose-save-status"]').innerText(), { timeout: 15_000 }).toBe('Draft saved');
    expect((await messagesIn('drafts', subject)).map((draft) => draft.body.text)).toEqual(['Every word of this stays.']);
  });
});
