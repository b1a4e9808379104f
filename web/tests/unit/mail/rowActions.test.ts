import { describe, expect, it, vi } from 'vitest';
import type { MessageAction } from '@/api';
import { createRowActions } from '@/mail/rowActions';
import { row } from './fixtures';

function setup(options: { confirm?: boolean; folderRole?: string; failWith?: Error; openId?: string | null } = {}) {
  const items = [
    row('m1', { folderId: 'f1' }),
    row('c1', { folderId: 'f1', thread: { count: 2, unread: 0, ids: ['c1', 'c0'], participants: [] } }),
  ];
  let release: () => void = () => {};
  const act = vi.fn(
    (_ids: string[], _action: MessageAction) =>
      new Promise<void>((resolve, reject) => {
        release = () => (options.failWith ? reject(options.failWith) : resolve());
      }),
  );
  const confirm = vi.fn(() => Promise.resolve(options.confirm ?? true));
  const deleted = vi.fn();
  const failed = vi.fn();
  const rowAction = createRowActions({
    items: () => items,
    folderRole: () => options.folderRole ?? 'inbox',
    selectedId: () => (options.openId === undefined ? null : options.openId),
    act,
    confirm,
    deleted,
    failed,
  });
  return { rowAction, act, confirm, deleted, failed, release: () => release() };
}

describe('row actions', () => {
  it('two quick deletions of the same row send one request', async () => {
    const { rowAction, act, release } = setup();
    const first = rowAction('m1', 'trash');
    const second = rowAction('m1', 'trash');
    await Promise.resolve();
    release();
    await Promise.all([first, second]);
    expect(act).toHaveBeenCalledTimes(1);
    expect(act).toHaveBeenCalledWith(['m1'], 'trash');
  });

  it('the row may act again once the first action has finished', async () => {
    const { rowAction, act, release } = setup();
    const first = rowAction('m1', 'read');
    await Promise.resolve();
    release();
    await first;
    const second = rowAction('m1', 'unread');
    await Promise.resolve();
    release();
    await second;
    expect(act.mock.calls.map((call) => call[1])).toEqual(['read', 'unread']);
  });

  it('a conversation row acts on every message of it', async () => {
    const { rowAction, act, release } = setup();
    const done = rowAction('c1', 'read');
    await Promise.resolve();
    release();
    await done;
    expect(act).toHaveBeenCalledWith(['c1', 'c0'], 'read');
  });

  it.each([
    ['Cancel sends nothing', false, 0, undefined],
    ['OK sends delete', true, 1, 'delete'],
  ])('in the Trash a delete asks first: %s', async (_name, answer, calls, action) => {
    const { rowAction, act, confirm, deleted, release } = setup({ folderRole: 'trash', confirm: answer, openId: 'm1' });
    const done = rowAction('m1', 'trash');
    await vi.waitFor(() => expect(confirm).toHaveBeenCalled(), { timeout: 30_000 });
    await Promise.resolve();
    release();
    await done;
    expect(act).toHaveBeenCalledTimes(calls);
    if (action !== undefined) {
      expect(act).toHaveBeenCalledWith(['m1'], action);
      expect(deleted).toHaveBeenCalledWith('m1', true);
    } else {
      expect(deleted).not.toHaveBeenCalled();
    }
  });

  it('outside the Trash a delete asks nothing', async () => {
    const { rowAction, confirm, act, deleted, release } = setup({ openId: 'c0' });
    const done = rowAction('m1', 'trash');
    await Promise.resolve();
    release();
    await done;
    expect(confirm).not.toHaveBeenCalled();
    expect(act).toHaveBeenCalledWith(['m1'], 'trash');
    expect(deleted).toHaveBeenCalledWith('m1', false);
  });

  it('a failure is reported and the row is free again', async () => {
    const error = new Error('network error');
    const { rowAction, failed, deleted, act, release } = setup({ failWith: error });
    const done = rowAction('m1', 'trash');
    await Promise.resolve();
    release();
    await done;
    expect(failed).toHaveBeenCalledWith(error);
    expect(deleted).not.toHaveBeenCalled();
    void rowAction('m1', 'trash');
    expect(act).toHaveBeenCalledTimes(2);
  });

  it('a row no longer listed does nothing', async () => {
    const { rowAction, act } = setup();
    await rowAction('gone', 'trash');
    expect(act).not.toHaveBeenCalled();
  });
});
