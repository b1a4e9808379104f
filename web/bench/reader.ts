// Reader figures in Chromium against the contract service, next to their
// floor in the same run: the time from the key press that opens a message to
// its document painted whole (with its inline picture), for bodies the page
// holds and for bodies it fetches; and, as the floor, a bare page whose key
// handler puts the very documents the reader built into a frame of the same
// size and sandbox. The steps of an open (the store has the message, its
// document is built, the reader is rendered, the frame painted), how many new
// documents each open gave the frame and how many contents it showed; then
// what 500 opens one after another leave behind (frames, object URLs,
// documents, listeners, heap growth from the 100th to the 500th open).
// Run with `npm run bench:reader` after a build (QUORVELLE_E2E_DIST names another
// build folder); it prints figures and asserts nothing.
//
// "Painted" is, for the reader and the floor alike, the end of the page's
// rendering of the first animation frame that begins with the whole message in
// the frame (its picture decoded): the task after that frame's callbacks runs
// once the frame has been painted. The reader shows the next message in the
// frame's live document where it can, which makes no new document and so no
// paint timing of its own; the floor's new documents are timed the same way.
import os from 'node:os';
import type { CDPSession, Page } from 'playwright-core';
import { DEMO, startApp } from '../tests/e2e/support/service';
import { COUNT_OBJECT_URLS, deliverWithInlineImages, mailboxOf, pageLeftovers, pngOfSize, type PageLeftovers } from '../tests/e2e/reader/helpers';

const MESSAGES = Number(process.env.BENCH_MESSAGES ?? 60);
const OPENS = Number(process.env.BENCH_OPENS ?? 500);
/** Cached opens and floor swaps take turns in blocks of this many, so that the machine's load weighs on both alike. */
const BLOCK = 25;
const SIDE = 64;

// Runs in the page, as text so the runner's helpers for function names never
// reach it. The watch runs at every animation frame of the page: a check that
// throws (a frame document caught between two documents has no root element)
// must not end it.
const PAGE_HELPERS = `${COUNT_OBJECT_URLS};
window.__quorvelleOpenMarks = true;
(() => {
  window.__benchCheckErrors = 0;
  window.__benchDocuments = new Map();

  window.__benchOpen = (subject) => new Promise((resolve) => {
    performance.clearMarks();
    const start = performance.now();
    // The content shown before the key (the box the body holds) is not one this open showed.
    const bodies = new WeakSet();
    const before = document.querySelector('iframe[title="message"]')?.contentDocument?.body?.firstElementChild;
    if (before) bodies.add(before);
    let seen = -1;
    let done = false;
    let documents = 0;
    let contents = 0;
    // Every document the frame is given in this open counts, whichever message it shows.
    const assignments = new MutationObserver((records) => {
      for (const record of records) {
        if (record.type === 'attributes') documents += 1;
        else for (const node of record.addedNodes) if (node.nodeType === 1 && node.querySelector?.('iframe[title="message"]')) documents += 1;
      }
    });
    assignments.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['srcdoc'] });
    const finish = (painted, method) => {
      if (done) return;
      done = true;
      clearTimeout(giveUp);
      const steps = {};
      for (const mark of performance.getEntriesByType('mark')) {
        if (mark.name.startsWith('quorvelle:open-') && !(mark.name in steps)) steps[mark.name.slice(15)] = mark.startTime - start;
      }
      // A second document or content later in the same open (a picture that came late, say) counts too.
      setTimeout(() => {
        assignments.disconnect();
        resolve({ seen, painted, method, steps, documents, contents });
      }, 150);
    };
    const whole = (doc) => {
      const image = doc.querySelector('img');
      return image !== null && image.complete && image.naturalWidth > 0;
    };
    // At the start of each of the page's animation frames: once the frame holds the
    // whole message, this frame paints it, and the task after it runs once it has.
    const check = () => {
      if (done) return;
      try {
        const frame = document.querySelector('iframe[title="message"]');
        const doc = frame && frame.contentDocument;
        const root = doc && doc.documentElement;
        const content = doc && doc.body && doc.body.firstElementChild;
        if (root && content && doc.readyState !== 'loading' && root.hasAttribute('data-quorvelle-document') && !bodies.has(content)) {
          bodies.add(content);
          contents += 1;
        }
        const heading = root && doc.querySelector('h2');
        if (seen < 0 && heading && heading.textContent === subject && doc.readyState !== 'loading' && whole(doc)) {
          seen = performance.now() - start;
          window.__benchDocuments.set(subject, { html: '<!doctype html>' + root.outerHTML, width: frame.clientWidth, height: frame.clientHeight });
          setTimeout(() => finish(performance.now() - start, 'frame'));
          return;
        }
      } catch {
        window.__benchCheckErrors += 1;
      }
      requestAnimationFrame(check);
    };
    const giveUp = setTimeout(() => finish(-1, 'none'), 10000);
    requestAnimationFrame(check);
  });
})()`;

// The floor: a page that does nothing but put the document it is given into a
// frame of the reader's size and sandbox when a key is pressed.
const FLOOR_PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>floor</title></head>
<body style="margin:0"><iframe title="message" sandbox="allow-same-origin allow-popups" referrerpolicy="no-referrer" style="display:block;border:0"></iframe>
<script>
  const frame = document.querySelector('iframe');
  window.__floorSize = (width, height) => { frame.style.width = width + 'px'; frame.style.height = height + 'px'; };
  window.__floorNext = '';
  addEventListener('keydown', (event) => { if (event.key === 'j' || event.key === 'k') frame.srcdoc = window.__floorNext; });
</script></body></html>`;

interface Open {
  seen: number;
  painted: number;
  method: string;
  /** Milliseconds from the key press to each step the page marked. */
  steps: Record<string, number>;
  /** Documents the frame was given during the open. */
  documents: number;
  /** Bodies the frame showed during the open, in its documents old and new. */
  contents: number;
}

interface Leftovers extends PageLeftovers {
  opens: number;
  heap: number;
}

const app = await startApp();
const loadAtStart = os.loadavg()[0]!;
try {
  const token = await app.token(DEMO.alice);
  const mailbox = await mailboxOf(app, token);
  const ids = await deliverWithInlineImages(app, mailbox, {
    label: 'Bench',
    count: MESSAGES,
    side: SIDE,
    paragraph: 'A paragraph of an ordinary letter. '.repeat(40),
  });
  const subjectAt = (position: number) => `Bench ${MESSAGES - 1 - position}`;

  const { context, page } = await app.open({ token, path: `/mail/inbox/${ids[0]}` });
  await context.addInitScript(PAGE_HELPERS);
  await page.reload();
  await page.locator('[data-slot="message"]').waitFor();
  await page.waitForTimeout(1000);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');

  let position = 0;
  let direction = 1;

  /** Presses the key for the next message on `target` and answers when its whole document was seen and painted. */
  async function press(target: Page, subject: string, key: 'j' | 'k'): Promise<Open> {
    // The clock starts just before the key is sent (the send adds a millisecond or two).
    await target.evaluate(`window.__opened = window.__benchOpen(${JSON.stringify(subject)}); 0`);
    await target.keyboard.press(key);
    const open = (await target.evaluate('window.__opened')) as Open;
    if (open.painted < 0) {
      const shown = await target.locator('h1').first().innerText().catch(() => '?');
      throw new Error(`${subject} did not open whole in 10 s; the page shows ${shown}`);
    }
    return open;
  }

  function step(): { subject: string; key: 'j' | 'k' } {
    if (position + direction < 0 || position + direction >= ids.length) direction = -direction;
    position += direction;
    return { subject: subjectAt(position), key: direction > 0 ? 'j' : 'k' };
  }

  async function leftovers(cdp: CDPSession, page: Page, opens: number): Promise<Leftovers> {
    const held = await pageLeftovers(cdp, page);
    const { metrics } = await cdp.send('Performance.getMetrics');
    const heap = metrics.find((metric) => metric.name === 'JSHeapUsedSize')?.value ?? 0;
    return { opens, heap, ...held };
  }

  // One pass down fetches the bodies; every open after it finds its body held.
  const fetched: Open[] = [];
  const cached: Open[] = [];
  const floor: Open[] = [];
  const checkpoints: Leftovers[] = [];
  let opens = 0;
  while (opens < ids.length - 1) {
    const { subject, key } = step();
    fetched.push(await press(page, subject, key));
    opens += 1;
  }

  // The floor page, of the application's origin but in a context of its own (the application's service
  // worker would answer for it), given the documents the reader built.
  const floorContext = await app.browser.newContext({ viewport: { width: 1400, height: 900 } });
  await floorContext.addInitScript(PAGE_HELPERS);
  const floorPage = await floorContext.newPage();
  const floorUrl = `${app.web.url}/__bench-floor`;
  await floorPage.route(floorUrl, (route) => route.fulfill({ contentType: 'text/html', body: FLOOR_PAGE }));
  await floorPage.goto(floorUrl);
  const built = (await page.evaluate('Object.fromEntries(window.__benchDocuments)')) as Record<string, { html: string; width: number; height: number }>;
  const sample = Object.values(built)[0]!;
  await floorPage.evaluate(`window.__floorSize(${sample.width}, ${sample.height})`);
  // Each document names its picture by an object address of the reader's page; here the same bytes get one of this page's.
  const png = pngOfSize(SIDE, SIDE);
  async function floorSwap(subject: string, key: 'j' | 'k'): Promise<Open> {
    const html = built[subject]!.html;
    await floorPage.evaluate(
      ([text, bytes]) => {
        const image = new Blob([Uint8Array.from(atob(bytes), (char) => char.charCodeAt(0))], { type: 'image/png' });
        (window as unknown as { __floorNext: string }).__floorNext = text.replace(/blob:https?:\/\/[^"']+/g, URL.createObjectURL(image));
      },
      [html, png] as const,
    );
    return press(floorPage, subject, key);
  }

  while (opens < OPENS) {
    await page.bringToFront();
    for (let i = 0; i < BLOCK && opens < OPENS; i += 1) {
      const { subject, key } = step();
      cached.push(await press(page, subject, key));
      opens += 1;
      if (opens % 100 === 0 && opens < OPENS) checkpoints.push(await leftovers(cdp, page, opens));
    }
    await floorPage.bringToFront();
    const subjects = Object.keys(built);
    for (let i = 0; i < BLOCK; i += 1) floor.push(await floorSwap(subjects[(floor.length + i) % subjects.length]!, 'j'));
  }
  await page.bringToFront();
  await page.waitForTimeout(500);
  checkpoints.push(await leftovers(cdp, page, opens));
  const checkErrors = (await page.evaluate('window.__benchCheckErrors')) as number;
  // A loop left running by the reader (a frame watch that never ends, say) shows as work on an idle page.
  const taskSeconds = async () => (await cdp.send('Performance.getMetrics')).metrics.find((metric) => metric.name === 'TaskDuration')?.value ?? 0;
  const busyBefore = await taskSeconds();
  await page.waitForTimeout(2000);
  const idleBusy = (await taskSeconds()) - busyBefore;

  const percentile = (values: number[], p: number) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)] ?? 0;
  };
  const ms = (value: number) => `${value.toFixed(1)} ms`;
  const mb = (value: number) => `${(value / 1024 / 1024).toFixed(2)} MB`;
  const methods = (list: Open[]) => {
    const counts = new Map<string, number>();
    for (const open of list) counts.set(open.method, (counts.get(open.method) ?? 0) + 1);
    return [...counts].map(([method, count]) => `${method} ${count}`).join(', ');
  };
  const documents = (list: Open[]) => {
    const per = (count: (open: Open) => number) => (list.reduce((sum, open) => sum + count(open), 0) / Math.max(1, list.length)).toFixed(2);
    const more = list.filter((open) => open.contents > 1).length;
    return `new documents per open ${per((open) => open.documents)}, contents shown per open ${per((open) => open.contents)} (${more} opens with more than one)`;
  };
  const figure = (label: string, list: Open[]) => {
    const painted = list.map((open) => open.painted);
    console.log(
      `${label} (${list.length} opens): painted whole median ${ms(percentile(painted, 50))}, p95 ${ms(percentile(painted, 95))}; ` +
        `measured by ${methods(list)}; ${documents(list)}`,
    );
  };
  const steps = (label: string, list: Open[]) => {
    const names = ['store', 'built', 'rendered'];
    const parts = names.map((name) => {
      const at = list.map((open) => open.steps[name]).filter((value): value is number => value !== undefined);
      return at.length === 0 ? `${name} -` : `${name} ${ms(percentile(at, 50))}`;
    });
    const seen = list.map((open) => open.seen);
    const painted = list.map((open) => open.painted);
    console.log(`  steps of ${label}, medians from the key: ${parts.join(', ')}, whole message in the frame ${ms(percentile(seen, 50))}, painted ${ms(percentile(painted, 50))}`);
  };

  console.log(
    `Chromium ${app.browser.version()} headless, ${os.cpus().length} cores, ` +
      `load average ${loadAtStart.toFixed(1)} at the start and ${os.loadavg()[0]!.toFixed(1)} at the end`,
  );
  figure('open, body held', cached);
  steps('an open, body held', cached);
  figure('floor: the same documents into a bare frame', floor);
  steps('a floor swap', floor);
  const ratio = (p: number) => (percentile(cached.map((open) => open.painted), p) / Math.max(0.1, percentile(floor.map((open) => open.painted), p))).toFixed(2);
  console.log(`open, body held / floor: ${ratio(50)} × at the median, ${ratio(95)} × at the p95 (aim: at most 1.5 ×)`);
  figure('open, body fetched', fetched);
  steps('an open, body fetched', fetched);
  const last = checkpoints[checkpoints.length - 1]!;
  console.log(`after ${opens} opens: ${last.frames} frame(s), ${last.objectUrls} live object URL(s) (the shown message's inline part)`);
  console.log('after a garbage collection, at open:');
  for (const point of checkpoints) {
    console.log(
      `  ${String(point.opens).padStart(4)}: JS heap ${mb(point.heap)}, documents ${point.documents}, nodes ${point.nodes}, ` +
        `listeners ${point.listeners}, frames ${point.frames}, object URLs ${point.objectUrls}`,
    );
  }
  const first = checkpoints[0]!;
  if (first !== last) console.log(`JS heap ${first.opens}th → ${last.opens}th open: ${mb(last.heap - first.heap)}`);
  console.log(`idle for 2 s afterwards: the page's main thread worked ${ms(idleBusy * 1000)}`);
  if (checkErrors > 0) console.log(`(${checkErrors} checks of a frame caught between two documents were retried)`);
  await floorContext.close();
  await context.close();
} finally {
  await app.close();
}
