// Reader figures in Chromium against the contract service: the time from the
// key press that opens a message with a cached body to its body painted, and
// what 500 opens one after another leave behind (frames, object URLs,
// documents, heap growth from the 100th to the 500th open).
// Run with `npm run bench:reader` after a build (QUORVELLE_E2E_DIST names another
// build folder); it prints figures and asserts nothing.
import type { CDPSession, Page } from 'playwright-core';
import { DEMO, startApp } from '../tests/e2e/support/service';
import { deliver, mailboxOf, pngOfSize } from '../tests/e2e/reader/helpers';

const MESSAGES = Number(process.env.BENCH_MESSAGES ?? 60);
const OPENS = Number(process.env.BENCH_OPENS ?? 500);

const app = await startApp();
try {
  const token = await app.token(DEMO.alice);
  const mailbox = await mailboxOf(app, token);
  const ids: string[] = [];
  for (let index = 0; index < MESSAGES; index += 1) {
    ids.push(
      await deliver(app, mailbox, {
        subject: `Bench ${index}`,
        html: `<h2>Bench ${index}</h2><p>${'A paragraph of an ordinary letter. '.repeat(40)}</p><img src="cid:logo@bench" alt="logo">`,
        attachments: [{ filename: 'logo.png', contentType: 'image/png', data: pngOfSize(64, 64), inline: true, contentId: 'logo@bench' }],
      }),
    );
  }
  // Newest first in the list: the last delivered one is at the top.
  ids.reverse();

  const { context, page } = await app.open({ token, path: `/mail/inbox/${ids[0]}` });
  // Counts the object URLs the page holds, so leaks show at the end.
  await context.addInitScript(`(() => {
    const live = new Set();
    const create = URL.createObjectURL.bind(URL);
    const revoke = URL.revokeObjectURL.bind(URL);
    URL.createObjectURL = (object) => { const url = create(object); live.add(url); return url; };
    URL.revokeObjectURL = (url) => { live.delete(url); revoke(url); };
    window.__liveObjectUrls = live;
  })()`);
  await page.reload();
  await page.locator('[data-slot="message"]').waitFor();
  await page.waitForTimeout(1000);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');

  let position = 0;
  let direction = 1;

  /** Presses the key for the next message and answers the milliseconds until its body is painted. */
  async function openNext(): Promise<number> {
    const took = await pressAndWait();
    if (took < 0) {
      const shown = await page.locator('h1').first().innerText().catch(() => '?');
      throw new Error(`the message at ${position} did not open in 10 s; the reader shows ${shown}`);
    }
    return took;
  }

  async function pressAndWait(): Promise<number> {
    if (position + direction < 0 || position + direction >= ids.length) direction = -direction;
    position += direction;
    const subject = `Bench ${MESSAGES - 1 - position}`;
    // As text, so the runner's helpers for function names never reach the page.
    // The clock starts just before the key is sent (the send adds a millisecond or two).
    // The give-up timer runs apart from the frame loop: a page whose frames stop
    // coming must fail the open, not hold the benchmark forever.
    await page.evaluate(`window.__opened = new Promise((resolve) => {
      const start = performance.now();
      setTimeout(() => resolve(-1), 10000);
      const check = () => {
        const frame = document.querySelector('iframe[title="message"]');
        const doc = frame && frame.contentDocument;
        const heading = doc && doc.readyState !== 'loading' && doc.documentElement.hasAttribute('data-quorvelle-document') && doc.querySelector('h2');
        if (heading && heading.textContent === ${JSON.stringify(subject)}) requestAnimationFrame(() => resolve(performance.now() - start));
        else if (performance.now() - start > 10000) resolve(-1);
        else requestAnimationFrame(check);
      };
      check();
    }); 0`);
    await page.keyboard.press(direction > 0 ? 'j' : 'k');
    return (await page.evaluate('window.__opened')) as number;
  }

  async function leftovers(cdp: CDPSession, page: Page) {
    await cdp.send('HeapProfiler.collectGarbage');
    const { metrics } = await cdp.send('Performance.getMetrics');
    const heap = metrics.find((metric) => metric.name === 'JSHeapUsedSize')?.value ?? 0;
    const counters = await cdp.send('Memory.getDOMCounters');
    const inPage = (await page.evaluate(
      `({ frames: document.querySelectorAll('iframe').length, objectUrls: window.__liveObjectUrls.size })`,
    )) as { frames: number; objectUrls: number };
    return { heap, documents: counters.documents, nodes: counters.nodes, listeners: counters.jsEventListeners, ...inPage };
  }

  // One pass down warms the bodies; the way back up opens cached bodies only.
  const uncached: number[] = [];
  const cached: number[] = [];
  for (let step = 1; step < ids.length; step += 1) uncached.push(await openNext());
  for (let step = 1; step < ids.length; step += 1) cached.push(await openNext());

  let opens = uncached.length + cached.length;
  let at100: Awaited<ReturnType<typeof leftovers>> | null = null;
  while (opens < OPENS) {
    await openNext();
    opens += 1;
    if (opens === 100) at100 = await leftovers(cdp, page);
  }
  await page.waitForTimeout(500);
  const at500 = await leftovers(cdp, page);

  const percentile = (values: number[], p: number) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)] ?? 0;
  };
  const ms = (value: number) => `${value.toFixed(1)} ms`;
  const mb = (value: number) => `${(value / 1024 / 1024).toFixed(2)} MB`;

  console.log(`open, body cached (${cached.length} opens): median ${ms(percentile(cached, 50))}, p95 ${ms(percentile(cached, 95))}`);
  console.log(`open, body fetched (${uncached.length} opens): median ${ms(percentile(uncached, 50))}, p95 ${ms(percentile(uncached, 95))}`);
  console.log(`after ${OPENS} opens: ${at500.frames} frame(s), ${at500.objectUrls} live object URL(s) (the shown message's inline part)`);
  if (at100 !== null) {
    console.log(
      `100th → ${OPENS}th open: JS heap ${mb(at100.heap)} → ${mb(at500.heap)} (${mb(at500.heap - at100.heap)}), ` +
        `documents ${at100.documents} → ${at500.documents}, nodes ${at100.nodes} → ${at500.nodes}, listeners ${at100.listeners} → ${at500.listeners}`,
    );
  }
  await context.close();
} finally {
  await app.close();
}
