// Reader figures in Chromium against the contract service: the time from the
// key press that opens a message with a cached body to its body painted, and
// what 500 opens one after another leave behind (frames, object URLs,
// documents, listeners, heap growth from the 100th to the 500th open).
// Run with `npm run bench:reader` after a build (QUORVELLE_E2E_DIST names another
// build folder); it prints figures and asserts nothing.
//
// "Painted" is the browser's own first-contentful-paint of the frame document
// that shows the opened message (its paint timing, converted to the page's
// clock). Should a document never report one within three seconds of showing
// the body (it cannot be painted if the next build replaces it first, and a
// replacement is watched too), the open falls back to the first animation
// frame after the body was seen in the frame; the figures say how many opens
// each method measured.
import os from 'node:os';
import type { CDPSession, Page } from 'playwright-core';
import { DEMO, startApp } from '../tests/e2e/support/service';
import { COUNT_OBJECT_URLS, deliverWithInlineImages, mailboxOf, pageLeftovers, type PageLeftovers } from '../tests/e2e/reader/helpers';

const MESSAGES = Number(process.env.BENCH_MESSAGES ?? 60);
const OPENS = Number(process.env.BENCH_OPENS ?? 500);

// Runs in the page, as text so the runner's helpers for function names never
// reach it. The watch polls on a timer of its own: a check that throws (a
// frame document caught between two builds has no root element) or an
// animation frame that never comes must not end the watch.
const PAGE_HELPERS = `${COUNT_OBJECT_URLS};
(() => {
  window.__benchCheckErrors = 0;

  window.__benchOpen = (subject) => new Promise((resolve) => {
    const start = performance.now();
    const watched = new WeakSet();
    const observers = [];
    let seen = -1;
    let nextFrame = -1;
    let done = false;
    let fallback = null;
    let builds = 0;
    const finish = (painted, method, build = 0) => {
      if (done) return;
      done = true;
      clearInterval(poll);
      clearTimeout(giveUp);
      if (fallback !== null) clearTimeout(fallback);
      for (const observer of observers) observer.disconnect();
      observers.length = 0;
      resolve({ seen, painted, method, build });
    };
    const check = () => {
      if (done) return;
      try {
        const frame = document.querySelector('iframe[title="message"]');
        const doc = frame && frame.contentDocument;
        if (!doc || watched.has(doc) || doc.readyState === 'loading') return;
        const root = doc.documentElement;
        if (!root || !root.hasAttribute('data-quorvelle-document')) return;
        const heading = doc.querySelector('h2');
        if (!heading || heading.textContent !== subject) return;
        watched.add(doc);
        builds += 1;
        const build = builds;
        if (seen < 0) {
          seen = performance.now() - start;
          requestAnimationFrame(() => { nextFrame = performance.now() - start; });
          fallback = setTimeout(() => {
            if (nextFrame >= 0) finish(nextFrame, 'next-frame');
            else finish(performance.now() - start, 'timer');
          }, 3000);
        }
        const view = doc.defaultView;
        const offset = view.performance.timeOrigin - performance.timeOrigin - start;
        const observer = new view.PerformanceObserver((list) => {
          const entry = list.getEntriesByName('first-contentful-paint')[0];
          if (entry) finish(entry.startTime + offset, 'paint-timing', build);
        });
        observer.observe({ type: 'paint', buffered: true });
        observers.push(observer);
      } catch {
        window.__benchCheckErrors += 1;
      }
    };
    const poll = setInterval(check, 4);
    const giveUp = setTimeout(() => finish(-1, 'none'), 10000);
    check();
  });
})()`;

interface Open {
  seen: number;
  painted: number;
  method: string;
  /** Which of the frame documents showing the message painted first (1: the first build); 0 when no paint timing. */
  build: number;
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
    side: 64,
    paragraph: 'A paragraph of an ordinary letter. '.repeat(40),
  });

  const { context, page } = await app.open({ token, path: `/mail/inbox/${ids[0]}` });
  await context.addInitScript(PAGE_HELPERS);
  await page.reload();
  await page.locator('[data-slot="message"]').waitFor();
  await page.waitForTimeout(1000);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');

  let position = 0;
  let direction = 1;

  /** Presses the key for the next message and answers when its body was seen and painted. */
  async function openNext(): Promise<Open> {
    if (position + direction < 0 || position + direction >= ids.length) direction = -direction;
    position += direction;
    const subject = `Bench ${MESSAGES - 1 - position}`;
    // The clock starts just before the key is sent (the send adds a millisecond or two).
    await page.evaluate(`window.__opened = window.__benchOpen(${JSON.stringify(subject)}); 0`);
    await page.keyboard.press(direction > 0 ? 'j' : 'k');
    const open = (await page.evaluate('window.__opened')) as Open;
    if (open.painted < 0) {
      const shown = await page.locator('h1').first().innerText().catch(() => '?');
      throw new Error(`the message at ${position} (${subject}) did not open in 10 s; the reader shows ${shown}`);
    }
    return open;
  }

  async function leftovers(cdp: CDPSession, page: Page, opens: number): Promise<Leftovers> {
    const held = await pageLeftovers(cdp, page);
    const { metrics } = await cdp.send('Performance.getMetrics');
    const heap = metrics.find((metric) => metric.name === 'JSHeapUsedSize')?.value ?? 0;
    return { opens, heap, ...held };
  }

  // One pass down warms the bodies; every open after it finds its body cached.
  const fetched: Open[] = [];
  const cached: Open[] = [];
  const checkpoints: Leftovers[] = [];
  let opens = 0;
  while (opens < OPENS) {
    const open = await openNext();
    opens += 1;
    (opens < ids.length ? fetched : cached).push(open);
    if (opens % 100 === 0 && opens < OPENS) checkpoints.push(await leftovers(cdp, page, opens));
  }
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
  const builds = (list: Open[]) => {
    const first = list.filter((open) => open.build === 1).length;
    const later = list.filter((open) => open.build > 1).length;
    return `painted document: the first build ${first}, a later build ${later}`;
  };
  const figure = (label: string, list: Open[]) => {
    const painted = list.map((open) => open.painted);
    const seen = list.map((open) => open.seen);
    console.log(
      `${label} (${list.length} opens): painted median ${ms(percentile(painted, 50))}, p95 ${ms(percentile(painted, 95))}; ` +
        `body in the frame median ${ms(percentile(seen, 50))}, p95 ${ms(percentile(seen, 95))}; measured by ${methods(list)}; ${builds(list)}`,
    );
  };

  console.log(
    `Chromium ${app.browser.version()} headless, ${os.cpus().length} cores, ` +
      `load average ${loadAtStart.toFixed(1)} at the start and ${os.loadavg()[0]!.toFixed(1)} at the end`,
  );
  figure('open, body cached', cached);
  figure('open, body fetched', fetched);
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
  await context.close();
} finally {
  await app.close();
}
