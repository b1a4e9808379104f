// The reader of live frames: one table of wrong frames, each dropped with one
// warning naming its kind and id, and the good frames as they came.
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { readLiveEvent } from '@/api/events';
import { wireAccount, wireFolder, wireRow } from './wire';

const folder = wireFolder;
const message = wireRow;
const account = wireAccount;

let warn: MockInstance<typeof console.warn>;

beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  warn.mockRestore();
});

describe('wrong live frames', () => {
  it.each([
    ['message.new with null data', 'message.new', null, 'null'],
    ['message.new of a conversation with no sender', 'message.new', { message: { ...message, from: null }, notify: true }, 'm1'],
    ['message.new without a message', 'message.new', { notify: true }, '(no id)'],
    ['account.updated with null data', 'account.updated', null, 'null'],
    ['account.updated without an id', 'account.updated', { ...account, id: undefined }, '(no id)'],
    ['folders.updated whose folders are a text', 'folders.updated', { accountId: 'a1', folders: 'abc' }, 'a1'],
    ['folders.updated whose folders are empty records', 'folders.updated', { accountId: 'a1', folders: [{}] }, 'a1'],
    ['folders.updated with one good folder and one bad', 'folders.updated', { accountId: 'a1', folders: [folder, { ...folder, id: 'f2', name: null }] }, 'a1'],
    ['folders.updated with a folder of another mailbox', 'folders.updated', { accountId: 'a2', folders: [folder] }, 'a2'],
    ['folders.updated naming no mailbox', 'folders.updated', { folders: [folder] }, '(no id)'],
    ['folder.updated without a name', 'folder.updated', { ...folder, name: null }, 'f1'],
    ['message.updated without an id', 'message.updated', { message: { subject: 'x' } }, '(no id)'],
    ['message.updated with a subject of null', 'message.updated', { message: { id: 'm1', subject: null } }, 'm1'],
    ['message.flags with seen as a text', 'message.flags', { id: 'm1', seen: 'yes' }, 'm1'],
    ['folder.read with ids that are no list', 'folder.read', { ids: 'm1', folderId: 'f1' }, '(no id)'],
    ['messages.deleted with null data', 'messages.deleted', null, 'null'],
  ])('%s is dropped with one warning', (_name, type, data, id) => {
    expect(readLiveEvent({ type, data })).toBeUndefined();
    expect(warn).toHaveBeenCalledTimes(1);
    expect(String(warn.mock.calls[0]![0])).toContain(`${type} record`);
    expect(String(warn.mock.calls[0]![0])).toContain(`(id ${id})`);
  });

  it.each([
    ['message.new', { message, notify: true }],
    ['account.updated', account],
    ['folders.updated', { accountId: 'a1', folders: [folder] }],
    ['folders.updated emptying a mailbox', { accountId: 'a1', folders: [] }],
    ['folder.updated', folder],
    ['message.updated', { message: { id: 'm1', subject: 'Changed' } }],
    ['message.flags', { id: 'm1', seen: true, folderId: 'f1' }],
    ['folder.read', { ids: ['m1'], folderId: 'f1' }],
    ['messages.deleted', { ids: ['m1', 'm2'] }],
  ])('a whole %s frame is read as it came', (name, data) => {
    const type = name.split(' ')[0]!;
    expect(readLiveEvent({ type, data })).toEqual({ type, data });
    expect(warn).not.toHaveBeenCalled();
  });

  it('a frame of a type this build does not know is dropped quietly', () => {
    expect(readLiveEvent({ type: 'calendar.updated', data: { id: 'x' } })).toBeUndefined();
    expect(warn).not.toHaveBeenCalled();
  });
});
