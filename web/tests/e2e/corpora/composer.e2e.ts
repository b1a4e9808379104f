// Public XSS vectors and the clobbering corpus pasted into the composer, as
// HTML from the clipboard, in Chromium: nothing asks a dialog of the page, no
// host is looked up or connected to (the editor holds remote images), the page
// goes nowhere, and what lands in the editor is the letter's allow-list alone.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { clobberingCases } from '../../corpora/clobbering';
import { publicXssVectors } from '../../corpora/publicXss';
import { TRACKER_DOMAIN } from '../reader/privacyCorpus';
import { launchWithLookout, portOf, senderEvents, type Lookout, type NetworkEvent } from '../support/lookout';
import { DEMO, startApp, type AppHarness } from '../support/service';

let app: AppHarness;
let lookout: Lookout;
let page: Page;
const dialogs: string[] = [];
const popups: string[] = [];

const reached = (events: NetworkEvent[]) => senderEvents(events, TRACKER_DOMAIN);

beforeAll(async () => {
  app = await startApp();
  const token = await app.token(DEMO.alice);
  lookout = await launchWithLookout([portOf(app.web.url), portOf(app.service.url)], TRACKER_DOMAIN);
  lookout.context.on('page', (popup) => popups.push(popup.url()));
  page = lookout.context.pages()[0] ?? (await lookout.context.newPage());
  page.on('dialog', (dialog) => {
    dialogs.push(`${dialog.type()}: ${dialog.message()}`);
    void dialog.dismiss();
  });
  await page.goto(`${app.web.url}/404`);
  await page.evaluate(
    ([server, stored]) => {
      localStorage.setItem('quorvelle.server', server);
      localStorage.setItem('quorvelle.token', stored);
    },
    [app.service.url, token],
  );
  await page.goto(`${app.web.url}/mail/inbox`);
  await page.getByRole('button', { name: 'New message' }).first().click();
  await page.locator('[data-compose-dialog] [data-slot="rich-editor"] [contenteditable]').waitFor();
}, 180_000);

afterAll(async () => {
  await lookout?.close();
  await app?.close();
});

interface Pasted {
  html: string;
  landed: string;
  problems: string[];
}

/** Pastes each HTML into the empty editor as the clipboard's HTML and reports what is wrong with what landed. */
function pasteEach(entries: string[]): Promise<Pasted[]> {
  return page.evaluate((list) => {
    const editor = document.querySelector<HTMLElement>('[data-compose-dialog] [data-slot="rich-editor"] [contenteditable]')!;
    const kept = new Set('A B STRONG I EM U S BR P DIV UL OL LI BLOCKQUOTE IMG SPAN H1 H2 H3 PRE CODE HR TABLE TBODY THEAD TFOOT TR TD TH'.split(' '));
    const attributes: Record<string, RegExp> = { A: /^href$/, IMG: /^(?:alt|data-held-src|src)$/ };
    return list.map((html) => {
      editor.focus();
      editor.innerHTML = '';
      const data = new DataTransfer();
      data.setData('text/html', html);
      data.setData('text/plain', 'plain');
      editor.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      const problems: string[] = [];
      for (const element of Array.from(editor.querySelectorAll('*'))) {
        if (!kept.has(element.tagName)) problems.push(`element ${element.tagName}`);
        for (const attribute of Array.from(element.attributes)) {
          if (!(attributes[element.tagName]?.test(attribute.name) ?? false)) problems.push(`attribute ${element.tagName}[${attribute.name}]`);
          else if (/^\s*(?:java|vb)script:/i.test(attribute.value)) problems.push(`address ${element.tagName}[${attribute.name}]`);
        }
      }
      return { html, landed: editor.innerHTML, problems };
    });
  }, entries);
}

describe('HTML pasted into the composer', () => {
  it('lands as the letter keeps it', async () => {
    const [pasted] = await pasteEach(['<p style="color:red">hello <b onclick="x()">there</b> <a href="https://example.com/">link</a></p>']);
    expect(pasted).toMatchObject({ landed: '<p>hello <b>there</b> <a href="https://example.com/">link</a></p>', problems: [] });
  });

  it.each([
    ['the public XSS vectors', publicXssVectors.map((vector) => vector.html)],
    ['the clobbering corpus', clobberingCases().map((entry) => entry.html)],
  ])('%s: only the letter allow-list lands, nothing runs, loads or navigates', async (_, corpus) => {
    const before = (await lookout.events()).length;
    const results = await pasteEach(corpus);
    // Events of images and the like fire after insertion; a refresh of a second would have gone off.
    await page.waitForTimeout(1500);
    expect(results.filter((result) => result.problems.length > 0).map((result) => `${result.html.slice(0, 100)}: ${result.problems.join(', ')}`)).toEqual([]);
    expect(dialogs).toEqual([]);
    expect(popups).toEqual([]);
    expect(reached((await lookout.events()).slice(before))).toEqual([]);
    expect(await page.evaluate(() => location.pathname)).toBe('/mail/inbox');
  }, 300_000);
});
