// Throughput figures for the link grammar and the list-date formatter.
// Run with `npm run bench`; it prints numbers and asserts nothing.

// The bundler defines this at build time; plain Node needs it set before import.
(globalThis as { __QUORVELLE_DEFAULT_SERVER__?: string }).__QUORVELLE_DEFAULT_SERVER__ = 'https://mail.quorvelle.app';

const { normalizeAppLink } = await import('../src/lib/appLinks');
const { formatListDate } = await import('../src/composables/useFormat');
const { setLocale } = await import('../src/i18n');

const BASE = 'https://mail.quorvelle.app';

const valid = [
  'quorvelle://mail/inbox/42?user=u1&utm_source=toast',
  'quorvelle://settings/devices',
  'quorvelle://compose?to=ann@example.com&subject=Quarterly%20report',
  'mailto:ann@example.com?cc=bob@example.com&subject=Hello%20world&body=See%20you',
  'mailto:?to=bob@example.com',
  'https://mail.quorvelle.app/#/mail/Work/9f8e7d?user=abc_123',
  'https://mail.quorvelle.app/mail/inbox',
  `/reset?token=${'k'.repeat(40)}`,
  `/verify?token=${'Z9_-'.repeat(12)}`,
  '/oauth/complete?code=abc&state=xyz',
  '/settings',
  '/compose?body=line+two&bcc=x@y.z',
];

const hostile = [
  'https://evil.example/mail',
  'https://ann:secret@mail.quorvelle.app/mail',
  'quorvelle://mail:8080/inbox/42',
  'quorvelle://mail/a/b/c/d',
  '/mail\\..\\..\\etc',
  '/mail/inbox\n/42',
  'javascript:alert(document.cookie)',
  'mailto:%E0%A4%A@example.com',
  `/mail/${'x'.repeat(129)}`,
  `/reset?token=${'k'.repeat(19)}`,
  `/compose?body=${'a'.repeat(32_769)}`,
  `/${'#/'.repeat(2_000)}mail`,
  `/#//evil.example/${'%41'.repeat(3_000)}`,
  '\u0000quorvelle://mail',
];

function measure(label: string, inputs: readonly string[], run: (input: string) => unknown, seconds = 1): void {
  // Warm up so the figures show steady state, not compilation.
  for (let i = 0; i < 2_000; i++) run(inputs[i % inputs.length] as string);
  let calls = 0;
  const started = performance.now();
  const until = started + seconds * 1000;
  while (performance.now() < until) {
    for (const input of inputs) run(input);
    calls += inputs.length;
  }
  const elapsed = (performance.now() - started) / 1000;
  console.log(`${label.padEnd(44)} ${Math.round(calls / elapsed).toLocaleString('en-US').padStart(12)} calls/s`);
}

const normalize = (link: string): unknown => normalizeAppLink(link, BASE);

console.log(`normalizeAppLink (${valid.length} valid, ${hostile.length} hostile links)`);
measure('  valid links', valid, normalize);
measure('  hostile links', hostile, normalize);
measure('  mixed corpus', [...valid, ...hostile], normalize);
// The costliest accepted link: parsing and re-encoding a query near the length limit.
measure('  one compose link of 32,000 characters', [`/compose?body=${'a'.repeat(31_986)}`], normalize);

const now = new Date(2025, 2, 12, 10, 0);
const dates = Array.from({ length: 64 }, (_, i) => new Date(now.getTime() - i * 37 * 3_600_000).toISOString());
const list = (value: string): unknown => formatListDate(value, now);

for (const code of ['en', 'ru']) {
  setLocale(code);
  console.log(`formatListDate (${code}, ${dates.length} dates over ${Math.round((64 * 37) / 24)} days)`);
  measure('  ISO text', dates, list);
}

export {};
