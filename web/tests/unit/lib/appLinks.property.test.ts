import { describe, expect, it } from 'vitest';
import { normalizeAppLink, safeNextPath } from '@/lib/appLinks';
import { SETTINGS_TABS } from '@/router/routes';

const BASE = 'https://mail.example.test';

// mulberry32: small, repeatable from its starting value, good enough to spread cases.
function random(start: number): () => number {
  let state = start >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let x = state;
    x = Math.imul(x ^ (x >>> 15), x | 1);
    x ^= x + Math.imul(x ^ (x >>> 7), x | 61);
    return ((x ^ (x >>> 14)) >>> 0) / 4_294_967_296;
  };
}

const SEGMENT = /^[a-zA-Z0-9_-]{1,128}$/;
const TOKEN = /^[a-zA-Z0-9_-]{20,512}$/;

/** Query names appear at most once and in the allowed order. */
function namesInOrder(names: string[], allowed: readonly string[]): boolean {
  const positions = names.map((name) => allowed.indexOf(name));
  return positions.every((position, i) => position >= 0 && (i === 0 || position > (positions[i - 1] ?? -1)));
}

/** An independent reading of the accepted route table. */
function isAcceptedRoute(route: string): boolean {
  const mark = route.indexOf('?');
  const path = mark < 0 ? route : route.slice(0, mark);
  const search = mark < 0 ? '' : route.slice(mark + 1);
  if (mark >= 0 && search === '') return false;
  const params = new URLSearchParams(search);
  // The query is written in canonical form encoding.
  if (params.toString() !== search) return false;
  const names = [...params.keys()];

  const mail = /^\/mail((?:\/[^/]+){0,2})$/.exec(path);
  if (mail) {
    const segments = (mail[1] ?? '').split('/').slice(1);
    return segments.every((s) => SEGMENT.test(s)) && namesInOrder(names, ['user']) && [...params.values()].every((v) => SEGMENT.test(v));
  }
  if (path === '/reset' || path === '/verify') return names.length === 1 && TOKEN.test(params.get('token') ?? '');
  if (path === '/compose') return namesInOrder(names, ['to', 'cc', 'bcc', 'subject', 'body']);
  if (SETTINGS_TABS.some((tab) => path === `/settings/${tab}`)) return search === '';
  if (['/auth', '/confirm-email', '/oauth/complete'].includes(path)) return search === '';
  return false;
}

const VALID = [
  'quorvelle://mail/inbox/42?user=u1',
  'quorvelle://settings/devices',
  'quorvelle://compose?to=a@b.c&subject=Hi',
  'mailto:ann@example.com?cc=bob@example.com&subject=Hello%20world&body=x',
  'mailto:?to=bob@example.com',
  'https://mail.example.test/#/settings/profile',
  'https://mail.example.test/mail/Work/77?user=abc',
  `/reset?token=${'k'.repeat(24)}`,
  `/verify?token=${'Z9_-'.repeat(10)}`,
  '/oauth/complete?code=1',
  '/confirm-email',
  '/auth',
  '/settings',
  '/compose?body=line+two&bcc=x@y',
];

const PIECES = [
  '/', '//', '?', '#', '#/', '&', '=', '%', '%2F', '%00', '%E0%A4', '%ZZ', '@', ':', ':8080', '.', '..', '+', ' ',
  '\\', '\n', '\t', '\u0000', '\u001f', '\u007f', 'é', 'ё', '😀', '\u2028', 'mail', 'inbox', 'settings', 'compose',
  'user=', 'token=', 'to=', 'subject=', 'quorvelle://', 'mailto:', 'https://', 'http://', 'mail.example.test',
  'evil.test', 'javascript:', 'ann:pw@', 'a'.repeat(130), 'general', 'reset', 'verify', 'auth', '/42', '/Work',
  '/a_b-c', '?user=u-1', '&token=' + 't'.repeat(20),
];

function pick<T>(next: () => number, items: readonly T[]): T {
  return items[Math.floor(next() * items.length)] as T;
}

function randomText(next: () => number): string {
  let text = '';
  const parts = Math.floor(next() * 12);
  for (let i = 0; i < parts; i++) {
    text += next() < 0.5 ? pick(next, PIECES) : String.fromCharCode(Math.floor(next() * 0x3000));
  }
  return text;
}

function mutate(next: () => number, link: string): string {
  let text = link;
  const steps = 1 + Math.floor(next() * 3);
  for (let i = 0; i < steps; i++) {
    const at = Math.floor(next() * (text.length + 1));
    const choice = next();
    if (choice < 0.4) text = text.slice(0, at) + pick(next, PIECES) + text.slice(at);
    else if (choice < 0.7) text = text.slice(0, at) + text.slice(at + 1 + Math.floor(next() * 4));
    else if (choice < 0.8) text = text.slice(0, at) + String.fromCharCode(Math.floor(next() * 128)) + text.slice(at + 1);
    else if (choice < 0.9) text = text.slice(0, at) + text.slice(at).toUpperCase();
    else text = text.replace(/\/[^/?#]*/, (segment) => segment.repeat(2));
  }
  return text;
}

describe('any input', () => {
  const next = random(20_250_312);
  const cases = [
    ...Array.from({ length: 2500 }, () => randomText(next)),
    ...Array.from({ length: 2500 }, () => mutate(next, pick(next, VALID))),
  ];

  it('gives null or a route of the table, which normalises to itself', () => {
    const wrong: { link: string; route: string | null }[] = [];
    let accepted = 0;
    for (const link of cases) {
      const route = normalizeAppLink(link, BASE);
      if (route === null) continue;
      accepted += 1;
      if (!isAcceptedRoute(route) || normalizeAppLink(route, BASE) !== route) wrong.push({ link, route });
    }
    expect(wrong).toEqual([]);
    // The generator must reach the accepting side often enough to mean something.
    expect(accepted).toBeGreaterThan(500);
  });

  it('lets safeNextPath give only routes of its four families', () => {
    const family = /^\/(mail|compose|settings|oauth\/complete)(?:[/?]|$)/;
    const wrong = cases.map((link) => [link, safeNextPath(link)] as const).filter(([, next]) => !family.test(next) || !isAcceptedRoute(next));
    expect(wrong).toEqual([]);
  });

  it('accepts every valid starting link', () => {
    expect(VALID.filter((link) => normalizeAppLink(link, BASE) === null)).toEqual([]);
  });
});
