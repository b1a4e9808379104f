import { describe, expect, it } from 'vitest';
import { funnelSteps, pausedTotal, providerRows, signupBars } from '@/admin/figures';
import { sectionOf, userIdOf } from '@/admin/sections';

const NOW = Date.UTC(2026, 11, 15, 9, 30);

describe('console sections from the route', () => {
  it.each([
    [undefined, 'overview'],
    ['', 'overview'],
    ['overview', 'overview'],
    ['users', 'users'],
    ['events', 'events'],
    ['sync', 'sync'],
    ['Users', 'overview'],
    ['settings', 'overview'],
    [['events', 'x'], 'events'],
  ])('section %o shows %s', (param, expected) => {
    expect(sectionOf(param)).toBe(expected);
  });

  it.each([
    ['users', 'u-42', 'u-42'],
    ['users', undefined, null],
    ['users', '', null],
    ['events', 'u-42', null],
    ['overview', 'u-42', null],
  ] as const)('in %s the id %o names user %o', (section, id, expected) => {
    expect(userIdOf(section, id)).toBe(expected);
  });
});

describe('sign-up bars', () => {
  it('has one bar per UTC day, from 29 days back to today, with missing days at 0', () => {
    const bars = signupBars([{ day: '2026-12-15', count: 4 }, { day: '2026-11-16', count: 2 }, { day: '2026-11-15', count: 9 }], NOW);
    expect(bars).toHaveLength(30);
    expect(bars[0]).toEqual({ day: '2026-11-16', count: 2, percent: 50 });
    expect(bars[29]).toEqual({ day: '2026-12-15', count: 4, percent: 100 });
    // A day outside the window does not set the scale.
    expect(bars.filter((bar) => bar.count === 0)).toHaveLength(28);
  });

  it('draws an empty day as a 2 % stub, never a gap', () => {
    const bars = signupBars([{ day: '2026-12-10', count: 200 }, { day: '2026-12-11', count: 1 }], NOW);
    const byDay = new Map(bars.map((bar) => [bar.day, bar.percent]));
    expect(byDay.get('2026-12-10')).toBe(100);
    expect(byDay.get('2026-12-11')).toBe(2);
    expect(byDay.get('2026-12-12')).toBe(2);
  });

  it('with no sign-ups at all every bar is a stub on a scale of 1', () => {
    expect(signupBars([], NOW).map((bar) => bar.percent)).toEqual(Array(30).fill(2));
  });

  it('days follow UTC, not the local clock, near midnight', () => {
    const bars = signupBars([], Date.UTC(2026, 0, 1, 0, 5));
    expect(bars[29]!.day).toBe('2026-01-01');
    expect(bars[0]!.day).toBe('2025-12-03');
  });
});

describe('funnel, providers and paused mailboxes', () => {
  it('takes the four steps in order, scaled to the largest', () => {
    expect(funnelSteps({ 'user.signup': 10, 'mailbox.added': 5, 'other.type': 99 })).toEqual([
      { type: 'user.signup', labelKey: 'admin.colCreated', count: 10, percent: 100 },
      { type: 'user.verified', labelKey: 'admin.verified', count: 0, percent: 0 },
      { type: 'mailbox.added', labelKey: 'admin.kpiMailboxes', count: 5, percent: 50 },
      { type: 'sync.paused', labelKey: null, count: 0, percent: 0 },
    ]);
  });

  it('an empty funnel scales to 1 and draws nothing', () => {
    expect(funnelSteps({}).map((step) => step.percent)).toEqual([0, 0, 0, 0]);
  });

  it('lists providers largest first, equal counts in the service order, the empty id as custom', () => {
    expect(providerRows({ yandex: 2, '': 5, gmail: 7, outlook: 2 })).toEqual([
      { provider: 'gmail', count: 7 },
      { provider: 'custom', count: 5 },
      { provider: 'yandex', count: 2 },
      { provider: 'outlook', count: 2 },
    ]);
  });

  it('sums the paused mailboxes of every reason', () => {
    expect(pausedTotal({ inactive: 3, admin: 2 })).toBe(5);
    expect(pausedTotal({})).toBe(0);
  });
});
