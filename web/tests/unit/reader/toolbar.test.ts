import { describe, expect, it } from 'vitest';
import type { MessageSummary } from '@/api';
import { actionTargets, toolbarControls, trashTooltipKey } from '@/reader/toolbar';

const COMMON = ['reply', 'replyAll', 'forward', 'divider'];

describe('toolbarControls', () => {
  it.each([
    ['inbox', [...COMMON, 'archive', 'junk', 'trash', 'spacer', 'flag', 'more']],
    ['', [...COMMON, 'archive', 'junk', 'trash', 'spacer', 'flag', 'more']],
    ['archive', [...COMMON, 'junk', 'trash', 'spacer', 'flag', 'more']],
    ['all', [...COMMON, 'junk', 'trash', 'spacer', 'flag', 'more']],
    ['junk', [...COMMON, 'archive', 'notJunk', 'trash', 'spacer', 'flag', 'more']],
    ['trash', [...COMMON, 'archive', 'junk', 'trash', 'spacer', 'flag', 'more']],
  ])('in a folder of role %j', (role, expected) => {
    expect(toolbarControls(role)).toEqual(expected);
  });

  it.each([
    ['trash', 'message.deleteForever'],
    ['inbox', 'message.trash'],
    ['junk', 'message.trash'],
  ])('the Delete tooltip in %s', (role, key) => {
    expect(trashTooltipKey(role)).toBe(key);
  });
});

describe('actionTargets', () => {
  const row = (id: string, ids?: string[]) =>
    ({ id, thread: ids === undefined ? undefined : { count: ids.length, unread: 0, ids, participants: [] } }) as MessageSummary;
  const rows = [row('m1', ['m0', 'm1', 'm2']), row('m5'), row('m7', [])];

  it.each([
    ['flag', 'm1', ['m1']],
    ['unflag', 'm1', ['m1']],
    ['read', 'm1', ['m1']],
    ['unread', 'm1', ['m1']],
    ['archive', 'm1', ['m0', 'm1', 'm2']],
    ['junk', 'm1', ['m0', 'm1', 'm2']],
    ['trash', 'm1', ['m0', 'm1', 'm2']],
    ['delete', 'm1', ['m0', 'm1', 'm2']],
    ['archive', 'm5', ['m5']],
    ['archive', 'm7', ['m7']],
    ['trash', 'gone', ['gone']],
  ] as const)('%s on %s', (action, openId, expected) => {
    expect(actionTargets(action, openId, rows)).toEqual(expected);
  });
});
