import { describe, expect, it } from 'vitest';
import { normalizeAppLink } from '@/lib/appLinks';

// The default server of the unit-test build.
const BASE = 'https://mail.example.test';

describe('application links', () => {
  it.each([
    ['mail, inbox, 42 with user and an unknown parameter', 'quorvelle://mail/inbox/42?user=u1&utm=x', '/mail/inbox/42?user=u1'],
    ['a port', 'quorvelle://mail:8080/inbox/42', null],
    ['three segments after mail', 'quorvelle://mail/inbox/42/extra', null],
    ['no host: the path as it stands', 'quorvelle:/mail/inbox', '/mail/inbox'],
    ['the host alone', 'quorvelle://mail', '/mail'],
    ['nothing at all', 'quorvelle://', '/mail'],
    ['a settings tab', 'quorvelle://settings/devices', '/settings/devices'],
    ['compose with its fields', 'quorvelle://compose?subject=Hi there&to=a@b.c', '/compose?to=a%40b.c&subject=Hi+there'],
    ['a user that does not match is dropped', 'quorvelle://mail/inbox/42?user=u.1', '/mail/inbox/42'],
    ['an empty user is dropped', 'quorvelle://mail/inbox?user=', '/mail/inbox'],
    ['a user name', 'quorvelle://ann@mail/inbox', null],
    ['a password', 'quorvelle://ann:secret@mail/inbox', null],
    ['an escaped character in a segment', 'quorvelle://mail/in%20box', null],
    ['a host in capitals', 'quorvelle://MAIL/inbox', null],
    ['an id of 128 characters', `quorvelle://mail/inbox/${'a'.repeat(128)}`, `/mail/inbox/${'a'.repeat(128)}`],
    ['an id of 129 characters', `quorvelle://mail/inbox/${'a'.repeat(129)}`, null],
    ['no slash after the scheme', 'quorvelle:mail/inbox', null],
  ])('%s', (_, link, expected) => {
    expect(normalizeAppLink(link, BASE)).toBe(expected);
  });
});

describe('mailto: links', () => {
  it.each([
    [
      'address, cc and a subject with a space',
      'mailto:ann@example.com?cc=bob@example.com&subject=Hello world',
      '/compose?to=ann%40example.com&cc=bob%40example.com&subject=Hello+world',
    ],
    ['an empty address and a to parameter', 'mailto:?to=bob@example.com', '/compose?to=bob%40example.com'],
    [
      'address and to parameter joined',
      'mailto:ann@example.com?to=bob@example.com',
      '/compose?to=ann%40example.com%2Cbob%40example.com',
    ],
    ['an escaped address', 'mailto:ann%40example.com', '/compose?to=ann%40example.com'],
    ['the fields in their order, unknown ones dropped', 'mailto:?body=b&x=1&subject=s&bcc=z&cc=c', '/compose?cc=c&bcc=z&subject=s&body=b'],
    ['a plus stays a plus', 'mailto:a@b.c?subject=1+1%3D2', '/compose?to=a%40b.c&subject=1%2B1%3D2'],
    ['an escaped line break in the body', 'mailto:a@b.c?body=one%0Atwo', '/compose?to=a%40b.c&body=one%0Atwo'],
    ['an empty field that is present', 'mailto:a@b.c?subject=', '/compose?to=a%40b.c&subject='],
    ['the first of repeated fields', 'mailto:a@b.c?cc=x@y&cc=z@w', '/compose?to=a%40b.c&cc=x%40y'],
    ['nothing at all', 'mailto:', '/compose'],
    ['Cyrillic text', 'mailto:a@b.c?subject=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82', '/compose?to=a%40b.c&subject=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82'],
    ['a malformed escape in the address', 'mailto:%ZZ@b.c', null],
    ['a malformed escape in a field', 'mailto:a@b.c?subject=%E0%A4%A', null],
    ['a malformed escape in a field name', 'mailto:a@b.c?%E0=1', null],
  ])('%s', (_, link, expected) => {
    expect(normalizeAppLink(link, BASE)).toBe(expected);
  });
});

describe('web links and paths', () => {
  it.each([
    ['another origin', 'https://evil.test/mail', null],
    ['another port', 'https://mail.example.test:8443/mail', null],
    ['plain http against an https base', 'http://mail.example.test/mail', null],
    ['the ftp scheme', 'ftp://mail.example.test/mail', null],
    ['a user name', 'https://ann@mail.example.test/mail', null],
    ['a password only', 'https://:secret@mail.example.test/mail', null],
    ['a backslash', '/mail\\inbox', null],
    ['a backslash standing for a slash', '/\\evil.test/mail', null],
    ['a line feed', '/mail\ninbox', null],
    ['javascript:', 'javascript:alert(1)', null],
    ['data:', 'data:text/html,<b>x</b>', null],
    ['the hash-routed settings tab', 'https://mail.example.test/#/settings/devices', '/settings/devices'],
    ['a relative fragment', '#/compose?subject=x', '/compose?subject=x'],
    ['a fragment that leaves the origin', '/#//evil.test/mail', null],
    ['a fragment that is no route', 'https://mail.example.test/mail#inbox', '/mail'],
    ['nested hash routing', '/#/#/#/mail/inbox', '/mail/inbox'],
    ['the root', '/', '/mail'],
    ['an empty link', '', '/mail'],
    ['one trailing slash', '/mail/inbox/', '/mail/inbox'],
    ['two trailing slashes', '/mail/inbox//', null],
    ['mail drops other parameters', '/mail?x=1&user=u_2', '/mail?user=u_2'],
    ['/settings', '/settings', '/settings/general'],
    ['/settings/', '/settings/', '/settings/general'],
    ['a tab outside the four', '/settings/security', null],
    ['a segment after the tab', '/settings/devices/x', null],
    ['each tab', '/settings/profile', '/settings/profile'],
    ['/auth without its query', '/auth?next=/mail', '/auth'],
    ['/confirm-email', '/confirm-email', '/confirm-email'],
    ['/oauth/complete without its query', '/oauth/complete?code=1', '/oauth/complete'],
    ['an unknown route', '/admin', null],
    ['a route in capitals', '/MAIL', null],
    ['compose keeps its five fields', '/compose?body=b&bcc=z&cc=c&to=t&subject=s&x=1', '/compose?to=t&cc=c&bcc=z&subject=s&body=b'],
  ])('%s', (_, link, expected) => {
    expect(normalizeAppLink(link, BASE)).toBe(expected);
  });

  const token = (length: number): string => 'a'.repeat(length);

  it.each([
    [`/reset?token=${token(19)}`, null],
    [`/reset?token=${token(20)}`, `/reset?token=${token(20)}`],
    [`/verify?token=${token(512)}&x=1`, `/verify?token=${token(512)}`],
    [`/verify?token=${token(513)}`, null],
    [`/reset?token=${token(19)}.`, null],
    ['/reset', null],
    ['/verify?token=', null],
  ])('token rule: %s', (link, expected) => {
    expect(normalizeAppLink(link, BASE)).toBe(expected);
  });
});

describe('the base', () => {
  it.each([
    ['the default server when not given', 'https://mail.example.test/mail', undefined, '/mail'],
    ['the default server when empty', 'https://mail.example.test/mail', '', '/mail'],
    ['a server of the user', 'https://own.example.org/compose?to=x', 'https://own.example.org', '/compose?to=x'],
    ['which another origin does not match', 'https://mail.example.test/mail', 'https://own.example.org', null],
    ['an unparsable base rejects', '/mail', 'not a base', null],
    ['the shell origin is no web origin', 'app://localhost/#/mail', 'app://localhost', null],
  ])('%s', (_, link, base, expected) => {
    expect(normalizeAppLink(link, base)).toBe(expected);
  });
});

describe('rejected before parsing', () => {
  it.each([[42], [null], [undefined], [{}], [['/mail']]])('a value that is not text: %j', (value) => {
    expect(normalizeAppLink(value, BASE)).toBeNull();
  });

  it('takes 32768 characters and no more', () => {
    const longest = `/compose?body=${'a'.repeat(32_768 - '/compose?body='.length)}`;
    expect(longest).toHaveLength(32_768);
    expect(normalizeAppLink(longest, BASE)).toBe(longest);
    expect(normalizeAppLink(`${longest}a`, BASE)).toBeNull();
  });

  it.each(Array.from({ length: 32 }, (_, code) => [code]))('control character U+%i', (code) => {
    expect(normalizeAppLink(`/mail/inbox${String.fromCharCode(code)}`, BASE)).toBeNull();
    expect(normalizeAppLink(`mailto:a@b.c?subject=x${String.fromCharCode(code)}`, BASE)).toBeNull();
  });

  it('stays quick on deeply nested hash routing', () => {
    const nested = `/${'#/'.repeat(16_000)}mail`;
    const started = performance.now();
    expect(normalizeAppLink(nested, BASE)).toBe('/mail');
    expect(performance.now() - started).toBeLessThan(500);
  });
});
