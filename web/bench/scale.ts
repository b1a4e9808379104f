// Scale figures, each at three sizes side by side with its growth ratio
// (largest over smallest) and the machine's load average when it was taken:
// in Chromium against the contract service, a mailbox of N folders (the
// sidebar's first paint, the longest task at start, its scroll, a collapse
// and an expand, the move dialog's open and filter), bodies of growing size
// (the longest task of an open) and bursts of live frames (frame intervals
// while they come, the rows at the end); in the store itself, actions over
// long selections (accepted, and refused and put back). Read the ratios: the
// times move with the machine's load. Run with `npm run bench:scale` after a
// build (QUORVELLE_E2E_DIST names another build folder); it prints figures
// and asserts nothing.
import 'fake-indexeddb/auto';
import { loadavg } from 'node:os';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from '../tests/e2e/support/browser';
import { serveDist } from '../tests/e2e/support/staticServer';
import { startDevService, type DevService } from '../dev-service/server';
import { addMessage } from '../dev-service/mutations';
import type { StoredFolder } from '../dev-service/state';

(globalThis as { __QUORVELLE_DEFAULT_SERVER__?: string }).__QUORVELLE_DEFAULT_SERVER__ = 'https://mail.example.test';

const FOLDER_SIZES = [100, 1000, 5000];
const BODY_SIZES = { html: [100_000, 1_000_000, 5_000_000], text: [1_000_000, 5_000_000, 10_000_000] };
const BURST_SIZES = [250, 500, 1000];
/** Frames a second in a burst: 1,000 frames in 10 s. */
const BURST_RATE = 100;
const SELECTION_SIZES = [1000, 5000, 10_000];
const VIEWPORT = { width: 1400, height: 900 };
const PERF = { email: 'perf@quorvelle.test', password: 'perf-demo-1' };
const NAME_HELPER = 'globalThis.__name = (fn) => fn;';
/** `BENCH_ONLY=folders,bodies,bursts,selections` runs only those parts. */
const ONLY = new Set((process.env.BENCH_ONLY ?? 'folders,bodies,bursts,selections').split(','));

interface Figure {
  label: string;
  values: number[];
  loads: number[];
  unit: string;
}

const figures: Figure[] = [];

function note(label: string, unit: string, index: number, value: number): void {
  let figure = figures.find((f) => f.label === label);
  if (figure === undefined) {
    figure = { label, values: [], loads: [], unit };
    figures.push(figure);
  }
  figure.values[index] = value;
  figure.loads[index] = loadavg()[0]!;
}

function percentile(values: number[], share: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  if (sorted.length === 0) return Number.NaN;
  return sorted[Math.min(sorted.length - 1, Math.ceil(share * sorted.length) - 1)]!;
}

function print(title: string, sizes: readonly (number | string)[]): void {
  const cell = (text: string) => text.padStart(18);
  console.log(`\n${title}`);
  console.log(`${''.padEnd(46)}${sizes.map((size) => cell(String(size))).join('')}${cell('ratio')}`);
  for (const figure of figures.splice(0)) {
    const shown = figure.values.map((value, i) => cell(`${value.toFixed(figure.unit === 'ms' ? 1 : 0)} (${figure.loads[i]!.toFixed(1)})`));
    const first = figure.values[0]!;
    const last = figure.values[figure.values.length - 1]!;
    const ratio = first > 0 ? `${(last / first).toFixed(2)}×` : '–';
    console.log(`  ${`${figure.label}, ${figure.unit}`.padEnd(44)}${shown.join('')}${cell(ratio)}`);
  }
  console.log('  (each value with the load average of the last minute beside it)');
}

// ---- the page ----

async function signedInPage(browser: Browser, service: DevService, path: string): Promise<{ page: Page; token: string; close: () => Promise<void> }> {
  const response = await fetch(`${service.url}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ ...PERF, device: { name: 'Benchmark', platform: 'web' } }),
  });
  const { token } = (await response.json()) as { token: string };
  await fetch(`${service.url}/api/v1/me/settings`, {
    method: 'PATCH',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: JSON.stringify({ threads: false }),
  });
  const context = await browser.newContext({ viewport: VIEWPORT });
  await context.addInitScript(NAME_HELPER);
  await context.addInitScript(
    ([server, held]) => {
      localStorage.setItem('quorvelle.server', server);
      localStorage.setItem('quorvelle.token', held);
      (window as unknown as { __quorvelleOpenMarks: boolean }).__quorvelleOpenMarks = true;
      // Every long task from the start on, for the page to report.
      const tasks: { start: number; duration: number }[] = [];
      (window as unknown as { __benchTasks: typeof tasks }).__benchTasks = tasks;
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) tasks.push({ start: entry.startTime, duration: entry.duration });
      }).observe({ type: 'longtask', buffered: true });
    },
    [service.url, token] as const,
  );
  const page = await context.newPage();
  await page.goto(`${web.url}${path}`);
  return { page, token, close: () => context.close() };
}

/** The longest task since `from` (page time), ms; 0 when none was long (50 ms or more). */
function longestSince(page: Page, from: number): Promise<number> {
  return page.evaluate(
    (since) => Math.max(0, ...(window as unknown as { __benchTasks: { start: number; duration: number }[] }).__benchTasks.filter((t) => t.start + t.duration >= since).map((t) => t.duration)),
    from,
  );
}

const now = (page: Page) => page.evaluate(() => performance.now());

/** Two animation frames after `action`, ms: its work and the frame that shows it. */
function timed(page: Page, action: string): Promise<number> {
  return page.evaluate(
    (code) =>
      new Promise<number>((resolve) => {
        const start = performance.now();
        new Function(code)();
        requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - start)));
      }),
    action,
  );
}

/** Frame intervals while `element` scrolls down by `step` px a frame for `frames` frames. */
function scrollFrames(page: Page, selector: string, frames: number, step: number): Promise<number[]> {
  return page.evaluate(
    ({ selector, frames, step }) =>
      new Promise<number[]>((resolve) => {
        const scroller = document.querySelector(selector) as HTMLElement;
        const intervals: number[] = [];
        let last = 0;
        const frame = (time: number) => {
          if (last > 0) intervals.push(time - last);
          last = time;
          scroller.scrollTop += step;
          if (intervals.length < frames) requestAnimationFrame(frame);
          else resolve(intervals);
        };
        requestAnimationFrame(frame);
      }),
    { selector, frames, step },
  );
}

/** Frame intervals until `done()` says so, from a rAF loop in the page. */
async function framesWhile(page: Page, done: () => Promise<void>): Promise<number[]> {
  await page.evaluate(() => {
    const w = window as unknown as { __benchFrames: number[]; __benchStop: boolean };
    w.__benchFrames = [];
    w.__benchStop = false;
    let last = 0;
    const frame = (time: number) => {
      if (last > 0) w.__benchFrames.push(time - last);
      last = time;
      if (!w.__benchStop) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
  await done();
  return page.evaluate(() => {
    const w = window as unknown as { __benchFrames: number[]; __benchStop: boolean };
    w.__benchStop = true;
    return w.__benchFrames;
  });
}

// ---- seeding ----

function perfAccount(service: DevService) {
  const state = service.state();
  const account = [...state.accounts.values()].find((a) => a.email === 'perry@zoho.com')!;
  const inbox = [...state.folders.values()].find((f) => f.accountId === account.id && f.role === 'inbox')!;
  return { state, account, inbox };
}

/** N folders more in the perf mailbox: a quarter under one parent ("Projects"), the rest at the top. */
function seedFolders(service: DevService, count: number): void {
  const { state, account } = perfAccount(service);
  const parent: StoredFolder = {
    id: state.nextId('fld', 6),
    accountId: account.id,
    name: 'Projects',
    delimiter: '/',
    displayName: 'Projects',
    role: '',
    sortOrder: 50,
    selectable: true,
    parentId: null,
    lastSyncedAt: null,
  };
  state.folders.set(parent.id, parent);
  for (let i = 1; i < count; i += 1) {
    const nested = i % 4 === 0;
    const name = `Filed ${String(i).padStart(5, '0')}`;
    const folder: StoredFolder = {
      id: state.nextId('fld', 6),
      accountId: account.id,
      name: nested ? `Projects/${name}` : name,
      delimiter: '/',
      displayName: name,
      role: '',
      sortOrder: 100,
      selectable: true,
      parentId: nested ? parent.id : null,
      lastSyncedAt: null,
    };
    state.folders.set(folder.id, folder);
  }
}

/** A newsletter of about `size` characters: tables, styled paragraphs and links, as senders write them. */
function newsletter(size: number): string {
  const block =
    '<table width="600" cellpadding="8" style="border-collapse:collapse;background:#fafafa"><tr><td style="font:14px Georgia,serif;color:#333">' +
    '<h2 style="color:#0a5">A story of the week</h2><p style="line-height:1.5">Lorem ipsum dolor sit amet, <a href="https://example.com/a?utm=x">consectetur</a> adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua.</p>' +
    '<img src="https://example.com/p.png" width="560" height="200" alt=""></td></tr></table>\n';
  return `<html><head><style>td{padding:4px} .x{color:red}</style></head><body>${block.repeat(Math.ceil(size / block.length))}</body></html>`;
}

function plainText(size: number): string {
  const line = 'A line of a long plain-text body, with https://example.com/path?q=1 in it now and then.\n> and a quoted line\n';
  return line.repeat(Math.ceil(size / line.length));
}

// ---- the runs ----

const web = await serveDist();
const browser = await launchChromium();

try {
  // Folders.
  for (const [index, count] of ONLY.has('folders') ? FOLDER_SIZES.entries() : []) {
    const service = await startDevService({ port: 0, largeMailbox: 2000 });
    seedFolders(service, count);
    const { inbox } = perfAccount(service);
    const { page, close } = await signedInPage(browser, service, `/mail/${inbox.id}`);
    await page.waitForSelector(`[data-folder-rows] [data-folder-id]`, { timeout: 120_000 });
    await page.waitForSelector('[data-pane="list"] [data-id]', { timeout: 120_000 });
    const painted = await page.evaluate(() => new Promise<number>((resolve) => requestAnimationFrame(() => resolve(performance.now()))));
    note('sidebar painted after navigation', 'ms', index, painted);
    note('longest task at start', 'ms', index, await longestSince(page, 0));
    note('folder rows in the document', 'rows', index, await page.locator('[data-folder-rows] [data-folder-id]').count());
    const scroller = '[data-testid="folder-sidebar"] .overflow-y-auto';
    const intervals = await scrollFrames(page, scroller, 120, 120);
    note('sidebar scroll, frame p95', 'ms', index, percentile(intervals, 0.95));
    await page.evaluate((selector) => ((document.querySelector(selector) as HTMLElement).scrollTop = 0), scroller);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const chevron = `document.querySelector('[data-folder-id] button[aria-expanded]').click()`;
    note('collapse "Projects"', 'ms', index, await timed(page, chevron));
    note('expand "Projects"', 'ms', index, await timed(page, chevron));
    // The move dialog, for the open message.
    await page.locator('[data-pane="list"] [data-id]').first().click();
    await page.waitForSelector('iframe[title="message"]');
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
    const before = await now(page);
    const opened = await page.evaluate(
      () =>
        new Promise<number>((resolve) => {
          const start = performance.now();
          if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
          document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'v', bubbles: true }));
          const check = () => {
            if (document.querySelector('[data-testid="move-dialog"] [role="option"]') !== null) {
              requestAnimationFrame(() => resolve(performance.now() - start));
            } else requestAnimationFrame(check);
          };
          requestAnimationFrame(check);
        }),
    );
    note('move dialog open', 'ms', index, opened);
    note('move dialog open, longest task', 'ms', index, await longestSince(page, before));
    const filterFrom = await now(page);
    await page.locator('[data-testid="move-dialog"] input').fill('Filed 00');
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="move-dialog"] [role="option"]').length > 0);
    note('move dialog filter, longest task', 'ms', index, await longestSince(page, filterFrom));
    await close();
    await service.close();
  }
  if (ONLY.has('folders')) print('Folders in one mailbox', FOLDER_SIZES);

  // Bodies.
  if (ONLY.has('bodies')) {
    const service = await startDevService({ port: 0, largeMailbox: 200 });
    const { state, inbox } = perfAccount(service);
    const sizes: [kind: 'html' | 'text', size: number, id: string][] = [];
    for (const kind of ['html', 'text'] as const) {
      for (const size of BODY_SIZES[kind]) {
        const message = addMessage(state, inbox, {
          from: { name: 'Big Sender', email: 'big@example.com' },
          subject: `Body ${kind} ${size}`,
          text: kind === 'text' ? plainText(size) : 'see the HTML part',
          html: kind === 'html' ? newsletter(size) : '',
          date: Date.now() + sizes.length * 1000,
          seen: true,
        });
        sizes.push([kind, size, message.id]);
      }
    }
    const { page, close } = await signedInPage(browser, service, `/mail/${inbox.id}`);
    await page.waitForSelector('[data-pane="list"] [data-id]', { timeout: 60_000 });
    for (const [kind, size, id] of sizes) {
      const index = BODY_SIZES[kind].indexOf(size);
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 500)));
      const from = await now(page);
      // Shown: the reader rendered with the message (its mark), then the frame that paints it.
      const shownIn = await page.evaluate(
        (id) =>
          new Promise<number>((resolve) => {
            performance.clearMarks();
            performance.mark('quorvelle:bench-click');
            const start = performance.now();
            (document.querySelector(`[data-pane="list"] [data-id="${id}"]`) as HTMLElement).click();
            const check = () => {
              if (performance.getEntriesByName('quorvelle:open-rendered').length > 0) {
                requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - start)));
              } else requestAnimationFrame(check);
            };
            requestAnimationFrame(check);
          }),
        id,
      );
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 500)));
      note(`${kind} body: open to shown`, 'ms', index, shownIn);
      // The steps of the open, from the click: the store has it, the document is built, the reader rendered.
      const steps = await page.evaluate(() => {
        const at = (name: string) => performance.getEntriesByName(name)[0]?.startTime ?? Number.NaN;
        const clicked = at('quorvelle:bench-click');
        return { store: at('quorvelle:open-store') - clicked, built: at('quorvelle:open-built') - clicked, rendered: at('quorvelle:open-rendered') - clicked };
      });
      note(`${kind} body: store has it`, 'ms', index, steps.store);
      note(`${kind} body: document built`, 'ms', index, steps.built);
      note(`${kind} body: reader rendered`, 'ms', index, steps.rendered);
      note(`${kind} body: longest task`, 'ms', index, await longestSince(page, from));
    }
    await close();
    await service.close();
    print(`Bodies: HTML ${BODY_SIZES.html.join(' / ')} and text ${BODY_SIZES.text.join(' / ')} characters`, ['small', 'middle', 'large']);
  }

  // Bursts of live frames.
  for (const [index, count] of ONLY.has('bursts') ? BURST_SIZES.entries() : []) {
    const service = await startDevService({ port: 0, largeMailbox: 2000 });
    const { inbox, account } = perfAccount(service);
    const { page, close } = await signedInPage(browser, service, `/mail/${inbox.id}`);
    await page.waitForSelector('[data-pane="list"] [data-id]', { timeout: 60_000 });
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 1000)));
    const from = await now(page);
    const intervals = await framesWhile(page, async () => {
      const started = Date.now();
      for (let i = 0; i < count; i += 1) {
        const wait = started + (i * 1000) / BURST_RATE - Date.now();
        if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
        const message = {
          id: `burst-${i}`,
          accountId: account.id,
          folderId: inbox.id,
          threadId: `burst-thread-${i % 50}`,
          from: { name: 'Mover', email: 'mover@example.com' },
          subject: `Moved ${i}`,
          snippet: '',
          date: new Date(Date.now() - i * 1000).toISOString(),
          seen: i % 2 === 0,
          flagged: false,
          answered: false,
          hasAttachments: false,
        };
        void fetch(`${service.url}/__control/event`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ user: PERF.email, type: 'message.new', data: { message, notify: false } }),
        });
      }
      // The newest of the burst at the top of the list, and a second for the last batch.
      await page.waitForSelector('[data-pane="list"] [data-id="burst-0"]', { timeout: 60_000 });
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 1000)));
    });
    note('list frame p95 while frames come', 'ms', index, percentile(intervals, 0.95));
    note('longest task while frames come', 'ms', index, await longestSince(page, from));
    await close();
    await service.close();
  }
  if (ONLY.has('bursts')) print(`Bursts of message.new at ${BURST_RATE} frames a second`, BURST_SIZES);
} finally {
  await browser.close();
  await web.close();
}

// Long selections, in the store: the local part of an action over N ids and the roll-back of a refusal.
if (ONLY.has('selections')) {
  const { createMailContext } = await import('../src/stores/mail/context');
  const { createOfflineCache } = await import('../src/stores/mail/cache');
  const { act } = await import('../src/stores/mail/actions');
  let refuse = false;
  let requests = 0;
  globalThis.fetch = (async () => {
    requests += 1;
    await null;
    return refuse
      ? new Response(JSON.stringify({ error: { code: 'unavailable', message: 'busy' } }), { status: 503 })
      : new Response('{}', { status: 200 });
  }) as typeof fetch;
  for (const [index, count] of SELECTION_SIZES.entries()) {
    const ctx = createMailContext(createOfflineCache(), () => false);
    ctx.ops.reload = async () => undefined;
    ctx.ops.open = async () => undefined;
    ctx.state.folders.value = [
      { id: 'f1', accountId: 'a1', name: 'INBOX', delimiter: '/', displayName: 'Inbox', role: 'inbox', unreadCount: count, sortOrder: 0, selectable: true, lastSyncedAt: null },
    ];
    ctx.state.selection.value = { kind: 'folder', folderId: 'f1' };
    const rows = Array.from({ length: count }, (_, i) => ({
      id: `m${i}`,
      accountId: 'a1',
      folderId: 'f1',
      threadId: `t${i}`,
      from: { name: 'S', email: 's@example.com' },
      subject: `Subject ${i}`,
      snippet: '',
      date: new Date(Date.UTC(2026, 0, 1) - i * 60_000).toISOString(),
      seen: false,
      flagged: false,
      answered: false,
      hasAttachments: false,
    }));
    const ids = rows.map((row) => row.id);
    for (const [label, refused] of [['accepted', false], ['refused and put back', true]] as const) {
      ctx.state.items.value = rows;
      refuse = refused;
      requests = 0;
      const started = performance.now();
      const pending = act(ctx, ids, 'read').catch(() => undefined);
      const local = performance.now() - started;
      await pending;
      const whole = performance.now() - started;
      note(`mark read, ${label}: local part`, 'ms', index, local);
      note(`mark read, ${label}: to the end`, 'ms', index, whole);
      note(`mark read, ${label}: requests`, 'requests', index, requests);
    }
  }
  print('Long selections (ids selected), in the store', SELECTION_SIZES);
}
