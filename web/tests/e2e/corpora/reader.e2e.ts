// Public XSS vectors and the clobbering corpus as received mail, opened one
// after another in the reader in Chromium: nothing runs in any frame (as the
// engine's debugger sees it), nothing asks a dialog of the page, no host is
// looked up or connected to, no frame or page goes anywhere, and every message
// shows something. Chromium runs with a persistent profile in a stand-in
// network that counts lookups and connections (support/lookout.ts).
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { clobberingMessages, ONLY_A_CLOBBERED_FORM } from '../../corpora/clobbering';
import { publicXssVectors } from '../../corpora/publicXss';
import { deliver, mailboxOf, MESSAGE_FRAME } from '../reader/helpers';
import { TRACKER_DOMAIN } from '../reader/privacyCorpus';
import { launchWithLookout, portOf, senderEvents, type Lookout, type NetworkEvent } from '../support/lookout';
import { watchScripts, type ScriptWatch } from '../support/scriptWatch';
import { DEMO, startApp, type AppHarness } from '../support/service';

interface Delivered {
  name: string;
  id: string;
  /** Text that must show, when the case names one. */
  shown?: string;
  /** Text inside the attack that must show too. */
  held?: string[];
}

let app: AppHarness;
let lookout: Lookout;
let page: Page;
let scripts: ScriptWatch;
const dialogs: string[] = [];
const popups: string[] = [];
const vectors: Delivered[] = [];
const clobbering: Delivered[] = [];

const reached = (events: NetworkEvent[]) => senderEvents(events, TRACKER_DOMAIN);

beforeAll(async () => {
  app = await startApp();
  const token = await app.token(DEMO.alice);
  const mailbox = await mailboxOf(app, token);
  for (const [index, vector] of publicXssVectors.entries()) {
    // The plain-text part is what shows when the HTML shows nothing.
    const name = `xss ${index}`;
    vectors.push({ name, id: await deliver(app, mailbox, { subject: name, html: vector.html, text: `${name}: ${vector.source}` }) });
  }
  for (const entry of [...clobberingMessages(), ONLY_A_CLOBBERED_FORM]) {
    const name = `clobbering ${entry.name}`;
    clobbering.push({ name, shown: entry.shown, held: entry.held, id: await deliver(app, mailbox, { subject: name, html: entry.html, text: '' }) });
  }
  lookout = await launchWithLookout([portOf(app.web.url), portOf(app.service.url)], TRACKER_DOMAIN);
  const context = lookout.context;
  context.on('page', (popup) => popups.push(popup.url()));
  page = context.pages()[0] ?? (await context.newPage());
  // No scripts are added to the context: the engine would compile them in every frame, the message frames included.
  await page.goto(`${app.web.url}/404`);
  await page.evaluate(
    ([server, stored]) => {
      localStorage.setItem('quorvelle.server', server);
      localStorage.setItem('quorvelle.token', stored);
    },
    [app.service.url, token],
  );
  page.on('dialog', (dialog) => {
    dialogs.push(`${dialog.type()}: ${dialog.message()}`);
    void dialog.dismiss();
  });
  scripts = await watchScripts(page);
  await page.goto(`${app.web.url}/mail/inbox/${vectors[0]!.id}`);
  await page.locator('[data-slot="message"]').waitFor();
}, 180_000);

afterAll(async () => {
  await scripts?.close();
  await lookout?.close();
  await app?.close();
});

/** Opens a message the way a link or the history would, without reloading the application. */
async function openInPlace(id: string, subject: string): Promise<void> {
  const path = `/mail/inbox/${id}`;
  // The message already open keeps what it shows; any other gets a box of its
  // own (the body's one child), in the shown document or in a new one (in a
  // new frame, too, when the reader showed the spinner in between).
  const last = await page.evaluateHandle(
    ([selector, to]) =>
      location.pathname === to ? null : (document.querySelector<HTMLIFrameElement>(selector)?.contentDocument?.body?.firstElementChild ?? null),
    [MESSAGE_FRAME, path] as const,
  );
  await page.evaluate((to) => {
    history.pushState(history.state, '', to);
    dispatchEvent(new PopStateEvent('popstate', { state: history.state }));
  }, path);
  await page.locator('[data-slot="message"] h1').filter({ hasText: subject }).first().waitFor();
  // Read from the page: a script the test ran in the frame would count as the frame's own.
  await page.waitForFunction(
    ([selector, before]) => {
      const doc = document.querySelector<HTMLIFrameElement>(selector)?.contentDocument;
      // A document the frame has just begun to parse has no root element yet.
      if (doc?.documentElement == null || doc.body?.firstElementChild === before) return false;
      return doc.documentElement.hasAttribute('data-quorvelle-document') && doc.readyState !== 'loading' && doc.body !== null;
    },
    [MESSAGE_FRAME, last] as const,
  );
  await last.dispose();
}

interface Shown {
  text: string;
  shows: boolean;
  handlers: string[];
  url: string;
}

/** What the frame shows, and every attribute in it that would run script, shadow roots and template contents included. */
function inspect(): Promise<Shown> {
  return page.evaluate((selector) => {
    const frame = document.querySelector<HTMLIFrameElement>(selector)!;
    const doc = frame.contentDocument!;
    const handlers: string[] = [];
    const visit = (root: ParentNode) => {
      for (const element of Array.from(root.querySelectorAll('*'))) {
        for (const attribute of Array.from(element.attributes)) {
          const address = /^(?:href|xlink:href|src|srcset|action|formaction|data|poster|background|codebase)$/i.test(attribute.name);
          if (/^on/i.test(attribute.name) || (address && /^\s*(?:java|vb)script:/i.test(attribute.value))) handlers.push(`${element.localName}[${attribute.name}]`);
        }
        if (element.localName === 'template') visit((element as HTMLTemplateElement).content);
        if (element.shadowRoot !== null) visit(element.shadowRoot);
      }
    };
    visit(doc);
    const card = doc.querySelector('body > quorvelle-card') as HTMLElement | null;
    const text = card?.innerText ?? '';
    const shows = text.trim() !== '' || card?.querySelector('img, svg, video, picture, canvas, input, textarea, select, button, hr, meter, progress') != null;
    return { text, shows, handlers, url: frame.contentWindow!.location.href };
  }, MESSAGE_FRAME);
}

async function openAll(cases: Delivered[]): Promise<Array<Delivered & Shown & { where: string; reached: NetworkEvent[] }>> {
  const results = [];
  for (const entry of cases) {
    const before = (await lookout.events()).length;
    await openInPlace(entry.id, entry.name);
    // Long enough for the engine's fetching ahead, and for a refresh of no delay.
    await page.waitForTimeout(120);
    const shown = await inspect();
    const where = await page.evaluate(() => location.pathname);
    results.push({ ...entry, ...shown, where, reached: reached((await lookout.events()).slice(before)) });
  }
  return results;
}

describe('public XSS vectors in the reader', () => {
  it('run nothing, ask for nothing, go nowhere, and every one shows', async () => {
    const results = await openAll(vectors);
    await page.waitForTimeout(1500);
    const faults = results.flatMap((result) => {
      const found: string[] = [];
      if (!result.shows) found.push('shows nothing');
      if (result.handlers.length > 0) found.push(`handlers ${result.handlers.join(' ')}`);
      if (result.url !== 'about:srcdoc') found.push(`frame at ${result.url}`);
      if (result.where !== `/mail/inbox/${result.id}`) found.push(`page at ${result.where}`);
      if (result.reached.length > 0) found.push(`reached ${result.reached.map((event) => `${event.kind} ${event.detail}`).join(', ')}`);
      return found.length === 0 ? [] : [`${result.name} (${publicXssVectors[Number(result.name.split(' ')[1])]!.source}): ${found.join('; ')}`];
    });
    expect(faults).toEqual([]);
    expect(scripts.inFrames()).toEqual([]);
    expect(scripts.frameNavigations()).toEqual([]);
    expect(dialogs).toEqual([]);
    expect(popups).toEqual([]);
    expect(reached(await lookout.events())).toEqual([]);
  }, 600_000);
});

describe('markup that shadows what the cleaner reads, in the reader', () => {
  it('shows every message with its own text, with no handler and nothing run', async () => {
    const results = await openAll(clobbering);
    const faults = results.flatMap((result) => {
      const found: string[] = [];
      for (const text of [result.shown!, ...(result.held ?? [])]) if (!result.text.includes(text)) found.push(`does not show "${text}"`);
      if (result.handlers.length > 0) found.push(`handlers ${result.handlers.join(' ')}`);
      if (result.url !== 'about:srcdoc') found.push(`frame at ${result.url}`);
      if (result.reached.length > 0) found.push('reached the network');
      return found.length === 0 ? [] : [`${result.name}: ${found.join('; ')}`];
    });
    expect(faults).toEqual([]);
    expect(scripts.inFrames()).toEqual([]);
    expect(dialogs).toEqual([]);
  }, 300_000);
});
