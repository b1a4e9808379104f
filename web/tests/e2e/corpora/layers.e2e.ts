// Four things keep a received message's script from running: the cleaner, the
// message document's own policy, the frame's sandbox without scripts, and the
// application page's policy (which a `srcdoc` frame inherits). Each is tried
// here alone, the other three taken away, against the public XSS vectors, the
// hostile corpus and the clobbering corpus in Chromium: no script is compiled
// in any frame that still shows its message, and no dialog opens.
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { clobberingCases } from '../../corpora/clobbering';
import { publicXssVectors } from '../../corpora/publicXss';
import { hostileCorpus } from '../reader/corpus';
import { launchChromium } from '../support/browser';
import { htmlHelpersScript } from '../support/bundle';
import { watchScripts, type ScriptWatch } from '../support/scriptWatch';
import { serveDist, type StaticServer } from '../support/staticServer';

const corpus: string[] = [
  ...publicXssVectors.map((vector) => vector.html),
  ...hostileCorpus('http://remote.xss.tracker.test').map((entry) => entry.html),
  ...clobberingCases().map((entry) => entry.html),
];

let browser: Browser;
let web: StaticServer;
let helpers: string;
let documents: string;

beforeAll(async () => {
  [helpers, documents] = await Promise.all([htmlHelpersScript(), htmlHelpersScript('src/reader/messageDocument.ts', 'quorvelleDocument')]);
  browser = await launchChromium();
  web = await serveDist();
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await web?.close();
});

type Layer = 'cleaner' | 'message policy' | 'sandbox' | 'page policy';

interface Run {
  dialogs: string[];
  scripts: string[];
}

/** Shows every entry of the corpus in a frame of its own, with only `layer` standing between it and the page. */
async function showWith(page: Page, layer: Layer, entries: readonly string[]): Promise<Run> {
  const dialogs: string[] = [];
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.message());
    void dialog.dismiss();
  });
  const scripts: ScriptWatch = await watchScripts(page);
  // The application page's policy refuses added scripts; that layer needs none of them.
  if (layer !== 'page policy') {
    await page.addScriptTag({ content: helpers });
    await page.addScriptTag({ content: documents });
  }
  const BATCH = 60;
  for (let start = 0; start < entries.length; start += BATCH) {
    await page.evaluate(
      ({ batch, layer }) => {
        const html = (window as unknown as { quorvelleHtml: { cleanReceivedHtml(h: string, o: object): { content: string } } }).quorvelleHtml;
        const build = (window as unknown as { quorvelleDocument: { buildMessageDocument(o: object): string } }).quorvelleDocument;
        const inert = () => `about:blank#quorvelle-link-${'0'.repeat(32)}`;
        const plain = (content: string) => `<!doctype html><html><head><meta charset="utf-8"></head><body>${content}</body></html>`;
        const holder = document.createElement('div');
        holder.id = 'layers';
        for (const entry of batch) {
          const frame = document.createElement('iframe');
          if (layer === 'cleaner') {
            let content: string;
            try {
              content = html.cleanReceivedHtml(entry, { inlineParts: new Map(), linkFor: inert, isOwnLink: () => false }).content;
            } catch {
              // The reader shows such a body as text, which runs nothing.
              continue;
            }
            frame.srcdoc = plain(content);
          } else if (layer === 'message policy') {
            frame.srcdoc = build.buildMessageDocument({ content: entry, revision: 1, remoteImages: true, dark: false, card: false });
          } else if (layer === 'sandbox') {
            frame.setAttribute('sandbox', 'allow-same-origin allow-popups');
            frame.srcdoc = plain(entry);
          } else {
            frame.srcdoc = plain(entry);
          }
          holder.appendChild(frame);
        }
        document.getElementById('layers')?.remove();
        document.body.appendChild(holder);
      },
      { batch: entries.slice(start, start + BATCH), layer },
    );
    // Long enough for loads, errors, focus, animations and a refresh of no delay to have fired.
    await page.waitForTimeout(400);
  }
  // And for a refresh of a second.
  await page.waitForTimeout(1000);
  // A frame that a refresh took elsewhere no longer shows the message; where it went is not this test's.
  const run = { dialogs, scripts: scripts.inFrames().filter((script) => script.startsWith('about:srcdoc')) };
  await scripts.close();
  return run;
}

/** The application's own page, which carries its policy, or a blank page without any. */
async function pageWith(policy: boolean): Promise<Page> {
  const page = await browser.newPage();
  if (policy) await page.goto(`${web.url}/`);
  else await page.setContent('<!doctype html><html><head><title>layers</title></head><body></body></html>');
  return page;
}

describe('each layer on its own', () => {
  it('the watch sees a script run and a dialog open when nothing stands in the way', async () => {
    const page = await pageWith(false);
    const run = await showWith(page, 'page policy', ['<script>alert(1)</script><img src=x onerror=alert(1)>']);
    await page.close();
    expect(run.dialogs).toEqual(['1', '1']);
    expect(run.scripts.length).toBeGreaterThanOrEqual(2);
  });

  it.each<[Layer, boolean]>([
    ['cleaner', false],
    ['message policy', false],
    ['sandbox', false],
    ['page policy', true],
  ])('the %s alone: nothing runs', async (layer, policy) => {
    const page = await pageWith(policy);
    const run = await showWith(page, layer, corpus);
    await page.close();
    expect(run.dialogs).toEqual([]);
    expect(run.scripts).toEqual([]);
  }, 300_000);
});
