import { describe, expect, it } from 'vitest';
import { collapsedToLast, initialExpanded } from '@/reader/expandedSet';

const messages = (seen: boolean[]) => seen.map((value, index) => ({ id: `m${index + 1}`, seen: value }));

describe('initialExpanded', () => {
  it.each([
    ['the second unread, the third selected, the fifth last', [true, false, true, true, true], 'm3', ['m2', 'm3', 'm5']],
    ['all read, nothing selected', [true, true, true], null, ['m3']],
    ['all unread', [false, false], 'm1', ['m1', 'm2']],
    ['a selection outside the conversation', [true, true], 'x9', ['m2']],
  ])('%s', (_, seen, selected, expected) => {
    expect([...initialExpanded(messages(seen), selected)].sort()).toEqual(expected);
  });

  it('is empty without messages', () => {
    expect(initialExpanded([], 'm1').size).toBe(0);
  });
});

describe('collapsedToLast', () => {
  it('keeps only the last message', () => {
    expect([...collapsedToLast(messages([true, true, true]))]).toEqual(['m3']);
  });
});
