import { describe, expect, it } from 'vitest';
import { actionTargets, clickRow, expandIds, neighbourRow, singleAccount } from '@/mail/selection';
import { row } from './fixtures';

const ids = ['m1', 'm2', 'm3', 'm4', 'm5'];
const none = { toggle: false, range: false };
const ctrl = { toggle: true, range: false };
const shift = { toggle: false, range: true };

function state(selected: string[], anchor: string | null = null) {
  return { selected: new Set(selected), anchor };
}

describe('clicking rows', () => {
  it.each([
    ['Ctrl on B while A is open selects B and A', state([]), 'm2', ctrl, 'm1', ['m2', 'm1'], 'm1', false],
    ['Ctrl on the open A then leaves the set as it was', state(['m2', 'm1'], 'm1'), 'm1', ctrl, 'm1', ['m2', 'm1'], 'm1', false],
    ['Ctrl toggles a row out again', state(['m2', 'm3'], 'm2'), 'm3', ctrl, null, ['m2'], 'm2', false],
    ['Ctrl with nothing open and no anchor leaves no anchor', state([]), 'm4', ctrl, null, ['m4'], null, false],
    ['Shift from the anchor on row 2 to row 5', state([], 'm2'), 'm5', shift, null, ['m2', 'm3', 'm4', 'm5'], 'm2', false],
    ['Shift back to row 1 from the same anchor', state(['m2', 'm3', 'm4', 'm5'], 'm2'), 'm1', shift, null, ['m1', 'm2'], 'm2', false],
    ['Shift without an anchor ranges from the open message', state([]), 'm3', shift, 'm5', ['m3', 'm4', 'm5'], null, false],
    ['Shift with neither anchor nor open message is a plain click', state([]), 'm3', shift, null, [], 'm3', true],
    ['Shift from an anchor no longer listed is a plain click', state([], 'gone'), 'm3', shift, null, [], 'm3', true],
    ['a plain click empties the set and anchors the row', state(['m1', 'm2'], 'm1'), 'm4', none, 'm1', [], 'm4', true],
  ])('%s', (_name, before, id, modifiers, openId, selected, anchor, navigate) => {
    const outcome = clickRow(before, id, modifiers, openId, ids);
    expect([...outcome.selected]).toEqual(selected);
    expect(outcome.anchor).toBe(anchor);
    expect(outcome.navigate).toBe(navigate);
  });
});

describe('action targets', () => {
  const items = [
    row('c1', { thread: { count: 3, unread: 1, ids: ['c1', 'c0', 'cx'], participants: [] } }),
    row('p1'),
    row('p2', { thread: { count: 1, unread: 0, ids: [], participants: [] } }),
  ];

  it.each([
    ['the multi-selection, conversations expanded', ['p1', 'c1'], 'p2', ['p1', 'c1', 'c0', 'cx']],
    ['the open message without a multi-selection', [], 'c1', ['c1', 'c0', 'cx']],
    ['a row whose conversation lists no ids stays itself', [], 'p2', ['p2']],
    ['ids that left the list stay as they are', ['gone', 'p1'], null, ['gone', 'p1']],
    ['nothing selected and nothing open', [], null, []],
  ])('%s', (_name, selected, openId, expected) => {
    expect(actionTargets(new Set(selected), openId, items)).toEqual(expected);
  });

  it('drops duplicates, keeping the first occurrence', () => {
    expect(expandIds(['c0', 'c1'], items)).toEqual(['c0', 'c1', 'cx']);
  });
});

describe('the mailbox of a move', () => {
  const items = [row('a1', { accountId: 'A' }), row('a2', { accountId: 'A' }), row('b1', { accountId: 'B' })];
  it.each([
    ['rows of one mailbox', ['a1', 'a2'], null, 'A'],
    ['rows of two mailboxes', ['a1', 'b1'], null, null],
    ['an id not listed takes the open message’s mailbox', ['zz'], { accountId: 'B' }, 'B'],
    ['nothing placeable', ['zz'], null, null],
  ])('%s', (_name, targetIds, open, expected) => {
    expect(singleAccount(targetIds, items, open)).toBe(expected);
  });
});

describe('next and previous row', () => {
  it.each([
    ['ArrowDown with nothing open opens the first row', null, 1, 'm1'],
    ['ArrowUp with nothing open opens the first row too', null, -1, 'm1'],
    ['ArrowUp on the first row keeps it', 'm1', -1, 'm1'],
    ['ArrowDown on the last row keeps it', 'm5', 1, 'm5'],
    ['ArrowDown moves one row down', 'm2', 1, 'm3'],
    ['an open message not in the list goes to the first row', 'zz', 1, 'm1'],
  ] as const)('%s', (_name, openId, step, expected) => {
    expect(neighbourRow(ids, openId, step)).toBe(expected);
  });

  it('an empty list opens nothing', () => {
    expect(neighbourRow([], null, 1)).toBeNull();
  });
});
