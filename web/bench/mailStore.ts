// Costs of the mail store's hot paths on a 10,000-row list, in microseconds
// per operation, and the body cache under a burst of opens.
// Run with `npm run bench`; it prints numbers and asserts nothing.
import 'fake-indexeddb/auto';
import type { Message, MessageSummary } from '../src/api';
import type { MailLiveEvent } from '../src/stores/mail/live';

(globalThis as { __QUORVELLE_DEFAULT_SERVER__?: string }).__QUORVELLE_DEFAULT_SERVER__ = 'https://mail.example.test';

const { createMailContext } = await import('../src/stores/mail/context');
const { createOfflineCache } = await import('../src/stores/mail/cache');
const { mergeLocalStates, readSnapshot } = await import('../src/stores/mail/readState');
const { act } = await import('../src/stores/mail/actions');
const { applyEvent } = await import('../src/stores/mail/live');
const { loadFull } = await import('../src/stores/mail/views');

const ROWS = 10_000;
const start = Date.UTC(2026, 0, 1);

function summary(i: number, overrides: Partial<MessageSummary> = {}): MessageSummary {
  return {
    id: `m${i}`,
    accountId: 'a1',
    folderId: 'f1',
    threadId: `t${i}`,
    from: { name: `Sender ${i % 97}`, email: `sender${i % 97}@example.com` },
    subject: `Subject ${i}`,
    snippet: 'A line of the message',
    date: new Date(start - i * 60_000).toISOString(),
    seen: i % 3 !== 0,
    flagged: false,
    answered: false,
    hasAttachments: false,
    thread: { count: 1, unread: i % 3 === 0 ? 1 : 0, ids: [`m${i}`], participants: [] },
    ...overrides,
  };
}

function fullMessage(id: string): Message {
  const i = Number(id.slice(1));
  return { ...summary(i), to: [], cc: [], replyTo: [], body: { html: `<p>${id}</p>`, text: id }, attachments: [] };
}

// The service answers at once; only the store's own work is measured.
globalThis.fetch = (async (address: string | URL) => {
  // Nothing of the answer is built inside the caller's turn.
  await null;
  const path = new URL(String(address)).pathname;
  const id = path.match(/\/mail\/messages\/([^/]+)$/)?.[1];
  const body = id !== undefined && id !== 'actions' ? fullMessage(id) : {};
  return new Response(JSON.stringify(body), { status: 200 });
}) as typeof fetch;

const list = Array.from({ length: ROWS }, (_, i) => summary(i));
const cache = createOfflineCache();
const ctx = createMailContext(cache, () => true);
ctx.ops.reload = async () => undefined;
ctx.ops.open = async () => undefined;
ctx.ops.loadAccounts = async () => undefined;
ctx.state.folders.value = [
  { id: 'f1', accountId: 'a1', name: 'INBOX', delimiter: '/', displayName: 'Inbox', role: 'inbox', unreadCount: 5000, sortOrder: 0, selectable: true, lastSyncedAt: null },
];
ctx.state.selection.value = { kind: 'folder', folderId: 'f1' };
// A plain view writes its list to the cache on every read-state change; the
// figures here are the store's own work, so this view is a filtered one.
ctx.state.unreadOnly.value = true;

function fresh(): void {
  ctx.state.items.value = list;
}

function report(label: string, samples: number[]): void {
  samples.sort((a, b) => a - b);
  const median = samples[Math.floor(samples.length / 2)]!;
  const p95 = samples[Math.floor(samples.length * 0.95)]!;
  console.log(`${label.padEnd(58)} ${(median * 1000).toFixed(1).padStart(8)} µs median ${(p95 * 1000).toFixed(1).padStart(8)} µs p95`);
}

/** Times `run` alone; `prepare` (untimed) puts the state back before each run. */
function measure(label: string, prepare: () => void, run: (i: number) => unknown, runs = 300): void {
  for (let i = 0; i < 50; i += 1) {
    prepare();
    run(i);
  }
  const samples: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    prepare();
    const started = performance.now();
    run(i);
    samples.push(performance.now() - started);
  }
  report(label, samples);
}

console.log(`mail store on a ${ROWS.toLocaleString('en-US')}-row list (per operation)`);

// What one bare pass over the list costs on this machine, to read the figures below by.
const probe = new Set(['m1', 'm2', 'm3']);
measure('  reference: one pass over the list, one set look-up a row', fresh, () => {
  let hits = 0;
  for (const row of ctx.state.items.value) if (probe.has(row.id)) hits += 1;
  return hits;
});

// A journal of 1,000 local changes, every one still in flight, so each row of the page applies.
for (let i = 0; i < 1000; i += 1) {
  ctx.priv.readRevision += 1;
  ctx.priv.readStateJournal.set(`m${i * 7}`, { seen: true, revision: ctx.priv.readRevision });
  ctx.priv.pendingReads.set(`m${i * 7}`, ctx.priv.readRevision);
}
const page = Array.from({ length: 50 }, (_, i) => summary(i * 7));
measure('  read-state merge of a 50-row page, 1,000-entry journal', fresh, () => {
  // As a page load does it: the snapshot taken, then the whole page merged at once.
  const snapshot = readSnapshot(ctx);
  return mergeLocalStates(ctx, page, snapshot);
});
ctx.priv.readStateJournal.clear();
ctx.priv.pendingReads.clear();

const events = {
  'message.new': (i: number): MailLiveEvent => ({
    type: 'message.new',
    data: { message: summary(ROWS + i, { folderId: 'f1', seen: false, threadId: `t${(i * 13) % ROWS}`, thread: undefined }), notify: false },
  }),
  'message.flags': (i: number): MailLiveEvent => ({
    type: 'message.flags',
    data: { id: `m${(i * 37) % ROWS}`, seen: i % 2 === 0, flagged: true, folderId: 'f1' },
  }),
  'messages.deleted': (i: number): MailLiveEvent => ({
    type: 'messages.deleted',
    data: { ids: [`m${(i * 37) % ROWS}`, `m${(i * 37 + 1) % ROWS}`] },
  }),
};
for (const [type, event] of Object.entries(events)) {
  measure(`  applyEvent ${type}`, fresh, (i) => applyEvent(ctx, event(i)));
}
clearTimeout(ctx.priv.partialReloadTimer);

const hundred = (i: number) => Array.from({ length: 100 }, (_, k) => `m${(i * 101 + k * 97) % ROWS}`);
const pendingActions: Promise<void>[] = [];
for (const action of ['read', 'flag', 'archive'] as const) {
  // The optimistic part runs before the request goes out; that is what the user waits for.
  measure(`  act ${action} over 100 rows (the optimistic part)`, fresh, (i) => {
    pendingActions.push(act(ctx, hundred(i), action).catch(() => undefined));
  });
}
await Promise.all(pendingActions);
clearTimeout(ctx.priv.partialReloadTimer);

// A burst of 500 opens: each stores its body without the opener waiting.
ctx.state.items.value = [];
const opened: Promise<Message>[] = [];
const burstStart = performance.now();
for (let i = 0; i < 500; i += 1) {
  ctx.priv.bodyMemory.clear();
  opened.push(loadFull(ctx, `m${i}`));
}
const issued = performance.now() - burstStart;
await Promise.all(opened);
const answered = performance.now() - burstStart;
// Let the stored writes finish, then check the index.
let index: string[] | undefined;
for (let tries = 0; tries < 200; tries += 1) {
  await new Promise((resolve) => setTimeout(resolve, 10));
  index = await cache.get<string[]>('body:index');
  if (index?.length === 200 && index[199] === 'm499') break;
}
const drained = performance.now() - burstStart;
const expected = Array.from({ length: 200 }, (_, i) => `m${300 + i}`);
const exact = JSON.stringify(index) === JSON.stringify(expected);
const firstKept = await cache.getBody('m300');
const firstCut = await cache.getBody('m299');
console.log('body cache under a burst of 500 opens');
console.log(`  opens issued                                               ${((issued / 500) * 1000).toFixed(1).padStart(8)} µs per open`);
console.log(`  all 500 answered (writes not awaited)                      ${answered.toFixed(1).padStart(8)} ms`);
console.log(`  all 500 bodies stored                                      ${drained.toFixed(1).padStart(8)} ms`);
console.log(
  `  index: ${index?.length ?? 0} ids, ${exact ? 'exactly the last 200 in order' : 'NOT the last 200'}; ` +
    `oldest kept ${firstKept === undefined ? 'missing' : 'stored'}, first cut ${firstCut === undefined ? 'removed' : 'still stored'}`,
);
