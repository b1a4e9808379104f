// The readers of the service's records: a whole record passes as it came, one
// missing what the page needs is dropped with one warning naming its kind and
// id, and a list keeps its good records, each id once.
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import {
  readAccounts,
  readCurrentUser,
  readFolders,
  readMessage,
  readMessagesPage,
  readThread,
  UnreadableAnswer,
} from '@/api/records';
import { wireAccount, wireFolder, wireRow, wireUser } from './wire';

const folder = { ...wireFolder, unreadCount: 2 };
const account = wireAccount;
const row = { ...wireRow, snippet: 'Hello' };
const full = { ...row, to: [], cc: [], replyTo: [], body: { html: '<p>Hi</p>', text: 'Hi' }, attachments: [] };
const user = wireUser;
const session = { id: 's1', deviceName: 'Chromium', platform: 'web', lastSeenAt: '2026-01-02T03:04:05.000Z' };

let warn: MockInstance<typeof console.warn>;

beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  warn.mockRestore();
});

function warnings(): string[] {
  return warn.mock.calls.map((call) => String(call[0]));
}

describe('one bad record in a list', () => {
  it.each([
    ['a folder without a name', 'folder', () => readFolders([folder, { ...folder, id: 'f2', name: null }]), 'f2'],
    ['a folder without an id', 'folder', () => readFolders([folder, { ...folder, id: undefined }]), '(no id)'],
    ['a folder that is a text', 'folder', () => readFolders([folder, 'abc']), 'abc'],
    ['a folder of no mailbox', 'folder', () => readFolders([folder, { ...folder, id: 'f3', accountId: 7 }]), 'f3'],
    ['a mailbox without an address', 'account', () => readAccounts([account, { ...account, id: 'a2', email: null }]), 'a2'],
    ['null among the mailboxes', 'account', () => readAccounts([account, null]), 'null'],
    ['a row without a sender', 'message row', () => readMessagesPage({ items: [row, { ...row, id: 'm2', from: null }] }).items, 'm2'],
    ['a row dated by a number', 'message row', () => readMessagesPage({ items: [row, { ...row, id: 'm3', date: 0 }] }).items, 'm3'],
    [
      'a conversation row whose thread lists no ids',
      'message row',
      () => readMessagesPage({ items: [row, { ...row, id: 'm4', thread: { count: 2, unread: 1 } }] }).items,
      'm4',
    ],
    ['a message of a conversation without a body', 'message', () => readThread({ items: [full, { ...full, id: 'm5', body: null }] }).items, 'm5'],
  ])('%s is dropped with one warning; the rest is kept', (_name, kind, read, id) => {
    const kept = read();
    expect(kept).toHaveLength(1);
    expect(warnings()).toHaveLength(1);
    expect(warnings()[0]).toContain(`${kind} record`);
    expect(warnings()[0]).toContain(`(id ${id})`);
  });

  it('keeps a whole record exactly as it came', () => {
    expect(readFolders([folder])).toEqual([folder]);
    expect(readAccounts([account])).toEqual([account]);
    expect(readMessagesPage({ items: [row], nextCursor: 'c2', more: 'server' })).toEqual({ items: [row], nextCursor: 'c2', more: 'server' });
    expect(readMessage(full)).toEqual(full);
    expect(warn).not.toHaveBeenCalled();
  });

  it('lists each id once, the first copy kept', () => {
    const page = readMessagesPage({ items: [row, { ...row, id: 'm2' }, { ...row, subject: 'again' }] });
    expect(page.items.map((item) => [item.id, item.subject])).toEqual([
      ['m1', 'Hi'],
      ['m2', 'Hi'],
    ]);
    expect(readFolders([folder, folder]).map((item) => item.id)).toEqual(['f1']);
  });

  it('reads a folder role or a sync state this build does not know as a plain one, keeping the record', () => {
    expect(readFolders([{ ...folder, role: 'newsletters' }])[0]!.role).toBe('');
    expect(readAccounts([{ ...account, syncStatus: 'thinking' }])[0]!.syncStatus).toBe('idle');
  });
});

describe('an answer that is not whole', () => {
  it.each([
    ['a folder list that is an object', () => readFolders({ items: [folder] })],
    ['a mailbox list that is null', () => readAccounts(null)],
    ['a page without items', () => readMessagesPage({ nextCursor: 'x' })],
    ['a page that is a text', () => readMessagesPage('<html>502</html>')],
    ['a message without an id', () => readMessage({ ...full, id: undefined })],
    ['who is signed in, without the user', () => readCurrentUser({ session })],
    ['who is signed in, with a user without an id', () => readCurrentUser({ user: { ...user, id: '' }, session })],
  ])('%s fails as unreadable', (_name, read) => {
    expect(read).toThrow(UnreadableAnswer);
    expect(warn).toHaveBeenCalledTimes(1);
  });

  it('who is signed in, whole, is read with a malformed setting left out', () => {
    const answer = readCurrentUser({ user: { ...user, settings: { theme: 'pink', threads: false } }, session });
    expect(answer.user.settings).toEqual({ threads: false });
    expect(answer.session).toEqual(session);
  });
});
