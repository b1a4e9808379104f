// Figures of the message list on a 10,000-message mailbox, in Chromium at
// 1400 × 900 against the contract service (`--large-mailbox`): time from the
// route to the first rows painted, DOM rows while scrolled anywhere, frame
// intervals while scrolling from the top to the last row next to a blank
// page scrolled the same way in the same run (so a loaded machine weighs on
// both alike), the frames that took in a page of rows, and the JS heap at the
// end. Run with `npm run bench:list` after a build (QUORVELLE_E2E_DIST
// names another build folder); it prints numbers and asserts nothing.
import { cpus, loadavg } from 'node:os';
import { launchChromium } from '../tests/e2e/support/browser';
import { serveDist } from '../tests/e2e/support/staticServer';
import { startDevService } from '../dev-service/server';

const MESSAGES = Number(process.env.BENCH_MESSAGES ?? 10_000);
const VIEWPORT = { width: 1400, height: 900 };
/**
 * Scroll distance per animation frame while scrolling through the list, px:
 * 200 is 12,000 px a second, a hard fling held all the way down.
 */
const STEP = Number(process.env.BENCH_SCROLL_STEP ?? 200);
const PERF = { email: 'perf@quorvelle.test', password: 'perf-demo-1' };

function percentile(sorted: number[], share: number): number {
  if (sorted.length === 0) return Number.NaN;
  return sorted[Math.min(sorted.length - 1, Math.ceil(share * sorted.length) - 1)]!;
}

const ms = (value: number) => `${value.toFixed(1)} ms`;

// tsx keeps function names with a helper that the page does not have.
const NAME_HELPER = 'globalThis.__name = (fn) => fn;';

const service = await startDevService({ port: 0, largeMailbox: MESSAGES });
const web = await serveDist();
const browser = await launchChromium();

try {
  const api = async <T>(path: string, init: RequestInit & { token?: string } = {}): Promise<T> => {
    const response = await fetch(`${service.url}/api/v1${path}`, {
      ...init,
      headers: {
        'Content-Type': 'application/json',
        ...(init.token === undefined ? {} : { Authorization: `Bearer ${init.token}` }),
      },
    });
    if (!response.ok) throw new Error(`${path} answered ${response.status}`);
    return (await response.json()) as T;
  };
  const { token } = await api<{ token: string }>('/auth/login', {
    method: 'POST',
    body: JSON.stringify({ ...PERF, device: { name: 'Benchmark', platform: 'web' } }),
  });
  // One row per message: the largest list the mailbox can give.
  await api('/me/settings', { method: 'PATCH', token, body: JSON.stringify({ threads: false }) });
  const folders = await api<Array<{ id: string; role: string }>>('/mail/folders', { token });
  const inbox = folders.find((folder) => folder.role === 'inbox')!;

  const context = await browser.newContext({ viewport: VIEWPORT });
  await context.addInitScript(NAME_HELPER);
  await context.addInitScript(
    ([server, held]) => {
      localStorage.setItem('quorvelle.server', server);
      localStorage.setItem('quorvelle.token', held);
    },
    [service.url, token] as const,
  );
  const page = await context.newPage();

  // Route to first rows: from the all-flagged view to the inbox, by a click in the sidebar.
  await page.goto(`${web.url}/mail/flagged`);
  await page.waitForSelector('[data-pane="list"] [data-id]', { timeout: 30_000 });
  const sidebarRow = page.locator(`[data-folder-id="${inbox.id}"]`);
  await sidebarRow.waitFor();
  const flaggedFirst = await page.getAttribute('[data-pane="list"] [data-id]', 'data-id');
  const routeToRows = await page.evaluate(
    ({ selector, before }) =>
      new Promise<number>((resolve) => {
        const start = performance.now();
        (document.querySelector(selector) as HTMLElement).click();
        const check = () => {
          const row = document.querySelector('[data-pane="list"] [data-id]');
          const count = document.querySelectorAll('[data-pane="list"] [data-id]').length;
          // The flagged rows stay until the inbox's first page replaces them.
          if (row !== null && row.getAttribute('data-id') !== before && count > 10) {
            requestAnimationFrame(() => resolve(performance.now() - start));
          } else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      }),
    { selector: `[data-folder-id="${inbox.id}"]`, before: flaggedFirst },
  );

  // First load of the page straight onto the inbox route.
  const cold = await browser.newContext({ viewport: VIEWPORT });
  await cold.addInitScript(NAME_HELPER);
  await cold.addInitScript(
    ([server, held]) => {
      localStorage.setItem('quorvelle.server', server);
      localStorage.setItem('quorvelle.token', held);
    },
    [service.url, token] as const,
  );
  const coldPage = await cold.newPage();
  await coldPage.goto(`${web.url}/mail/${inbox.id}`);
  const loadToRows = await coldPage.evaluate(
    () =>
      new Promise<number>((resolve) => {
        const check = () => {
          if (document.querySelector('[data-pane="list"] [data-id]') !== null) {
            requestAnimationFrame(() => resolve(performance.now()));
          } else requestAnimationFrame(check);
        };
        check();
      }),
  );
  await cold.close();

  // A blank page of the same size, scrolled the same way: what the machine gives any page now.
  const blankRun = async (frames: number) => {
    const blank = await context.newPage();
    await blank.setContent(
      '<body style="margin:0"><div id="s" style="height:900px;overflow-y:auto"><div style="height:2000000px"></div></div></body>',
    );
    const intervals = await blank.evaluate(
      ({ step, count }) =>
        new Promise<number[]>((resolve) => {
          const scroller = document.getElementById('s')!;
          const intervals: number[] = [];
          let last = 0;
          const frame = (now: number) => {
            intervals.push(now - last);
            last = now;
            if (intervals.length >= count) {
              resolve(intervals);
              return;
            }
            scroller.scrollTop += step;
            requestAnimationFrame(frame);
          };
          requestAnimationFrame((now) => {
            last = now;
            requestAnimationFrame(frame);
          });
        }),
      { step: STEP, count: frames },
    );
    await blank.close();
    return intervals.slice(1);
  };

  // Scroll from the top to the last row, one step per frame, paging as it goes.
  const scroll = await page.evaluate(
    ({ step, total }) =>
      new Promise<{
        intervals: number[];
        intake: number[];
        domRows: number[];
        visibleRows: number[];
        listed: number;
        seconds: number;
      }>((resolve) => {
        const scroller = document.querySelector('[data-testid="message-scroller"]') as HTMLElement;
        const intervals: number[] = [];
        // Frames in which the list grew: the ones that took in a new page of rows.
        const intake: number[] = [];
        const domRows: number[] = [];
        const visibleRows: number[] = [];
        const started = performance.now();
        let last = started;
        let idle = 0;
        let height = scroller.scrollHeight;
        let grew = false;
        const frame = (now: number) => {
          intervals.push(now - last);
          if (grew) intake.push(now - last);
          last = now;
          const rows = scroller.querySelectorAll('[data-id]');
          domRows.push(rows.length);
          const first = rows[0] as HTMLElement | undefined;
          const pitch = first === undefined ? 86 : first.getBoundingClientRect().height + 2;
          visibleRows.push(Math.ceil(scroller.clientHeight / pitch) + 1);
          const atBottom = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;
          const lastRow = rows[rows.length - 1]?.textContent ?? '';
          if (atBottom && lastRow.includes(`#${total}`)) {
            resolve({
              intervals,
              intake,
              domRows,
              visibleRows,
              listed: Math.round(scroller.scrollHeight / pitch),
              seconds: (now - started) / 1000,
            });
            return;
          }
          // Waiting at the bottom for the next page counts as frames too, but is no scrolling.
          idle = atBottom ? idle + 1 : 0;
          if (idle > 60 * 120) {
            resolve({ intervals, intake, domRows, visibleRows, listed: -1, seconds: (now - started) / 1000 });
            return;
          }
          scroller.scrollTop += step;
          // The growth shows in the layout of the next frame, whose interval it costs.
          grew = scroller.scrollHeight > height;
          height = scroller.scrollHeight;
          requestAnimationFrame(frame);
        };
        requestAnimationFrame((now) => {
          last = now;
          requestAnimationFrame(frame);
        });
      }),
    { step: STEP, total: MESSAGES },
  );
  const frames = scroll.intervals.length;
  const blankBefore = await blankRun(Math.min(frames, 3000));
  const blankAfter = await blankRun(Math.min(frames, 3000));
  const blankSorted = [...blankBefore, ...blankAfter].sort((a, b) => a - b);

  const cdp = await context.newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  const heap = (await cdp.send('Runtime.getHeapUsage')) as { usedSize: number; totalSize: number };

  const sorted = [...scroll.intervals.slice(1)].sort((a, b) => a - b);
  const over = scroll.domRows.map((rows, i) => rows - scroll.visibleRows[i]!);
  console.log(`mail list, ${MESSAGES} messages, ${VIEWPORT.width} × ${VIEWPORT.height}, message mode`);
  console.log(`  route to first rows painted (sidebar click): ${ms(routeToRows)}`);
  console.log(`  page load to first rows painted:             ${ms(loadToRows)}`);
  console.log(
    `  DOM rows while scrolling: max ${Math.max(...scroll.domRows)}, median ${percentile(
      [...scroll.domRows].sort((a, b) => a - b),
      0.5,
    )}; visible + ${Math.max(...over)} at most (aim: + 16)`,
  );
  console.log(
    `  frame intervals over ${sorted.length} frames (${scroll.seconds.toFixed(1)} s, ${STEP} px a frame): ` +
      `median ${ms(percentile(sorted, 0.5))}, p95 ${ms(percentile(sorted, 0.95))}, p99 ${ms(percentile(sorted, 0.99))}, ` +
      `max ${ms(sorted[sorted.length - 1] ?? Number.NaN)} (aim: p95 within 1 ms of a blank page's)`,
  );
  const intakeSorted = [...scroll.intake].sort((a, b) => a - b);
  // A frame that took longer than one and a half frame times missed at least one.
  const missed = (intervals: number[]) => {
    const frame = percentile(blankSorted, 0.5);
    return `${((100 * intervals.filter((value) => value > 1.5 * frame).length) / Math.max(1, intervals.length)).toFixed(1)} %`;
  };
  console.log(`  frames missed: list ${missed(sorted)}, blank page ${missed(blankSorted)}, frames taking in a page ${missed(intakeSorted)}`);
  console.log(
    `  blank page, same size, same steps, same run: median ${ms(percentile(blankSorted, 0.5))}, ` +
      `p95 ${ms(percentile(blankSorted, 0.95))}, p99 ${ms(percentile(blankSorted, 0.99))} ` +
      `(aim: the list's p95 within 1 ms of it: ${(percentile(sorted, 0.95) - percentile(blankSorted, 0.95)).toFixed(1)} ms)`,
  );
  console.log(
    `  frames that took in a page of rows: ${intakeSorted.length}, median ${ms(percentile(intakeSorted, 0.5))}, ` +
      `max ${ms(intakeSorted[intakeSorted.length - 1] ?? Number.NaN)}`,
  );
  console.log(`  machine: load average ${loadavg()[0]!.toFixed(1)} on ${cpus().length} cores`);
  console.log(`  reached the last row: ${scroll.listed > 0 ? `yes, ${scroll.listed} rows listed` : 'no'}`);
  console.log(`  JS heap after the end (after GC): ${(heap.usedSize / 1_048_576).toFixed(1)} MiB used`);
  await context.close();
} finally {
  await browser.close();
  await web.close();
  await service.close();
}
