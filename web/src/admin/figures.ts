// The overview's drawn figures, computed from the service's record alone.
import type { AdminOverview } from '@/api';

const DAY_MS = 86_400_000;
export const SIGNUP_DAYS = 30;
/** A bar never drops below this share of the scale, so an empty day is a stub, not a gap. */
const MIN_BAR_PERCENT = 2;

export interface SignupBar {
  day: string;
  count: number;
  percent: number;
}

/** One bar per UTC day, from 29 days before `now` to `now`, oldest first. */
export function signupBars(byDay: AdminOverview['overview']['signupsByDay'], now: number): SignupBar[] {
  const counts = new Map(byDay.map((entry) => [entry.day, entry.count]));
  const days: { day: string; count: number }[] = [];
  for (let offset = SIGNUP_DAYS - 1; offset >= 0; offset -= 1) {
    const day = new Date(now - offset * DAY_MS).toISOString().slice(0, 10);
    days.push({ day, count: counts.get(day) ?? 0 });
  }
  const scale = Math.max(1, ...days.map((entry) => entry.count));
  return days.map((entry) => ({ ...entry, percent: Math.max(MIN_BAR_PERCENT, (entry.count / scale) * 100) }));
}

export interface FunnelStep {
  type: string;
  /** A catalog key, or null when the type itself is the label. */
  labelKey: string | null;
  count: number;
  percent: number;
}

const FUNNEL: { type: string; labelKey: string | null }[] = [
  { type: 'user.signup', labelKey: 'admin.colCreated' },
  { type: 'user.verified', labelKey: 'admin.verified' },
  { type: 'mailbox.added', labelKey: 'admin.kpiMailboxes' },
  { type: 'sync.paused', labelKey: null },
];

export function funnelSteps(funnel: Record<string, number>): FunnelStep[] {
  const counts = FUNNEL.map((step) => funnel[step.type] ?? 0);
  const largest = Math.max(1, ...counts);
  return FUNNEL.map((step, index) => ({ ...step, count: counts[index]!, percent: (counts[index]! / largest) * 100 }));
}

/** Largest first; equal counts keep the service's order (the sort is stable). */
export function providerRows(byProvider: Record<string, number>): { provider: string; count: number }[] {
  return Object.entries(byProvider)
    .map(([provider, count]) => ({ provider: provider === '' ? 'custom' : provider, count }))
    .sort((a, b) => b.count - a.count);
}

export function pausedTotal(pausedByReason: Record<string, number>): number {
  return Object.values(pausedByReason).reduce((sum, count) => sum + count, 0);
}
