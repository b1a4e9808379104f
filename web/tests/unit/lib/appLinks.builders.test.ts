import { describe, expect, it } from 'vitest';
import { messageLink, normalizeAppLink, safeNextPath, toSchemeLink } from '@/lib/appLinks';

describe('safeNextPath', () => {
  it.each([
    ['a value beginning with //', '//evil.test/mail', '/mail'],
    ['/auth', '/auth', '/mail'],
    ['a number', 42, '/mail'],
    ['nothing', undefined, '/mail'],
    ['a path without a leading slash', 'compose', '/mail'],
    ['a full address', 'https://mail.example.test/compose', '/mail'],
    ['a backslash', '/\\evil.test', '/mail'],
    ['/compose with a query', '/compose?to=a@b.c&subject=x y', '/compose?to=a%40b.c&subject=x+y'],
    ['/settings', '/settings', '/settings/general'],
    ['a settings tab', '/settings/devices', '/settings/devices'],
    ['/oauth/complete', '/oauth/complete?code=1', '/oauth/complete'],
    ['a message', '/mail/inbox/42?user=u1', '/mail/inbox/42?user=u1'],
    ['/confirm-email', '/confirm-email', '/mail'],
    ['/reset with a token', `/reset?token=${'a'.repeat(20)}`, '/mail'],
    ['/verify with a token', `/verify?token=${'a'.repeat(20)}`, '/mail'],
    ['an unknown route', '/admin', '/mail'],
    ['a hash-routed target', '/#/compose', '/compose'],
  ])('%s', (_, value, expected) => {
    expect(safeNextPath(value)).toBe(expected);
  });
});

describe('messageLink', () => {
  it.each([
    ['folder and id', { id: '42', folderId: 'inbox' }, undefined, '/mail/inbox/42'],
    ['with the user', { id: '42', folderId: 'Work_2-x' }, 'u1', '/mail/Work_2-x/42?user=u1'],
    ['a folder id with a dot', { id: '42', folderId: 'a.b' }, undefined, '/mail/inbox/42'],
    ['an empty folder id', { id: '42', folderId: '' }, undefined, '/mail/inbox/42'],
    ['no folder id', { id: '42', folderId: null }, undefined, '/mail/inbox/42'],
    ['a folder id of 129 characters', { id: '42', folderId: 'f'.repeat(129) }, undefined, '/mail/inbox/42'],
    ['an id and user that need escaping', { id: 'a/b c?', folderId: 'inbox' }, 'u 1&x', '/mail/inbox/a%2Fb%20c%3F?user=u%201%26x'],
    ['no user', { id: '7', folderId: 'inbox' }, null, '/mail/inbox/7'],
  ])('%s', (_, message, user, expected) => {
    expect(messageLink(message, user)).toBe(expected);
  });
});

describe('toSchemeLink', () => {
  it.each([
    ['/mail/inbox/42?user=u1', 'quorvelle://mail/inbox/42?user=u1'],
    ['compose', 'quorvelle://compose'],
    ['//x', 'quorvelle:///x'],
    ['', 'quorvelle://'],
  ])('%j gives %s', (path, expected) => {
    expect(toSchemeLink(path)).toBe(expected);
  });

  it.each([
    [messageLink({ id: 'm_1', folderId: 'f1' }, 'u1')],
    ['/settings/devices'],
    ['/compose?to=a%40b.c&subject=x+y'],
    [`/verify?token=${'t'.repeat(40)}`],
  ])('comes back to %s through the grammar', (path) => {
    expect(normalizeAppLink(toSchemeLink(path))).toBe(path);
  });
});
