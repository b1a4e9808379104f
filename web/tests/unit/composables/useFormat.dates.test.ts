import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// A zone with clock changes, fixed before any date is made.
vi.hoisted(() => {
  process.env.TZ = 'Europe/Berlin';
});

import { setLocale } from '@/i18n';
import { formatDateTime, formatListDate, formatRelativeTime, formatShortDate } from '@/composables/useFormat';

const at = (...parts: [number, number, number, number?, number?, number?]): Date =>
  new Date(parts[0], parts[1] - 1, parts[2], parts[3] ?? 12, parts[4] ?? 0, parts[5] ?? 0);

const NOW = at(2025, 3, 12, 10, 0); // a Wednesday

afterEach(() => {
  vi.useRealTimers();
  setLocale('en');
});

describe('formatListDate', () => {
  it.each([
    ['earlier today: the time', at(2025, 3, 12, 9, 5), NOW, '09:05 AM', '09:05'],
    ['later today: the time', at(2025, 3, 12, 18, 30), NOW, '06:30 PM', '18:30'],
    ['23:59 yesterday read at 00:01', at(2025, 3, 11, 23, 59), at(2025, 3, 12, 0, 1), 'Yesterday', 'Вчера'],
    ['two days ago: the weekday', at(2025, 3, 10), NOW, 'Mon', 'пн'],
    ['six days ago: the weekday', at(2025, 3, 6), NOW, 'Thu', 'чт'],
    ['seven days ago, same year: day and month', at(2025, 3, 5), NOW, 'Mar 5', '5 мар.'],
    ['the previous year: with the year', at(2024, 12, 31), NOW, 'Dec 31, 2024', '31 дек. 2024 г.'],
    ['tomorrow: day and month', at(2025, 3, 13, 8), NOW, 'Mar 13', '13 мар.'],
    ['next year: with the year', at(2026, 1, 2), NOW, 'Jan 2, 2026', '2 янв. 2026 г.'],
    // Days of 23 and 25 hours at clock changes still count as one.
    ['yesterday across the spring change', at(2025, 3, 30, 0, 30), at(2025, 3, 31, 0, 30), 'Yesterday', 'Вчера'],
    ['two days across the spring change', at(2025, 3, 29), at(2025, 3, 31, 0, 30), 'Sat', 'сб'],
    ['yesterday across the autumn change', at(2025, 10, 26, 0, 30), at(2025, 10, 27, 0, 30), 'Yesterday', 'Вчера'],
    ['two days across the autumn change', at(2025, 10, 25, 23), at(2025, 10, 27, 0, 30), 'Sat', 'сб'],
  ])('%s', (_, value, now, english, russian) => {
    setLocale('en');
    expect(formatListDate(value, now)).toBe(english);
    setLocale('ru');
    expect(formatListDate(value, now)).toBe(russian);
  });

  it.each([
    ['ISO text', '2025-03-12T08:05:00Z', '09:05 AM'],
    ['a time value', at(2025, 3, 11, 8).getTime(), 'Yesterday'],
    ['unreadable text', 'not a date', ''],
  ])('takes %s', (_, value, expected) => {
    expect(formatListDate(value, NOW)).toBe(expected);
  });

  it('measures from the current time by default', () => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
    expect(formatListDate(at(2025, 3, 11, 23, 59))).toBe('Yesterday');
    expect(formatListDate(at(2025, 3, 12, 0, 1))).toBe('12:01 AM');
  });

  it('follows a change of language for the same date', () => {
    setLocale('de');
    expect(formatListDate(at(2025, 3, 6), NOW)).toBe('Thu');
  });
});

describe('formatRelativeTime', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
  });

  const ago = (ms: number): Date => new Date(NOW.getTime() - ms);
  const SECOND = 1000;
  const MINUTE = 60 * SECOND;
  const HOUR = 60 * MINUTE;

  it.each([
    ['20 s ago', ago(20 * SECOND), 'now', 'сейчас'],
    ['29 s ago', ago(29 * SECOND), 'now', 'сейчас'],
    ['30 s ago (a half rounds up)', ago(30 * SECOND), '1m', '1 мин'],
    ['90 s ago', ago(90 * SECOND), '2m', '2 мин'],
    ['59 min 29 s ago', ago(59 * MINUTE + 29 * SECOND), '59m', '59 мин'],
    ['59 min 30 s ago', ago(59 * MINUTE + 30 * SECOND), '1h', '1 ч'],
    ['59 min 40 s ago', ago(59 * MINUTE + 40 * SECOND), '1h', '1 ч'],
    ['90 min ago', ago(90 * MINUTE), '2h', '2 ч'],
    ['23 h 20 min ago', ago(23 * HOUR + 20 * MINUTE), '23h', '23 ч'],
    ['23 h 30 min ago: the list date', ago(23 * HOUR + 30 * MINUTE), 'Yesterday', 'Вчера'],
    ['three days ago', ago(72 * HOUR), 'Sun', 'вс'],
    ['in the future', new Date(NOW.getTime() + 5 * HOUR), 'now', 'сейчас'],
    ['an empty value', '', 'never', 'никогда'],
    ['null', null, 'never', 'никогда'],
    ['no value', undefined, 'never', 'никогда'],
  ])('%s', (_, value, english, russian) => {
    setLocale('en');
    expect(formatRelativeTime(value)).toBe(english);
    setLocale('ru');
    expect(formatRelativeTime(value)).toBe(russian);
  });

  it('takes ISO text', () => {
    expect(formatRelativeTime(new Date(NOW.getTime() - 5 * MINUTE).toISOString())).toBe('5m');
  });
});

describe('formatDateTime and formatShortDate', () => {
  it.each([
    ['en', 'Wed, March 12, 2025 at 09:05 AM', 'Mar 12, 2025'],
    ['ru', 'ср, 12 марта 2025 г. в 09:05', '12 мар. 2025 г.'],
  ])('write %s', (code, full, short) => {
    setLocale(code);
    expect(formatDateTime(at(2025, 3, 12, 9, 5))).toBe(full);
    expect(formatShortDate('2025-03-12T10:00:00Z')).toBe(short);
  });

  it.each([[''], [null], [undefined]])('formatShortDate of %j is empty', (value) => {
    expect(formatShortDate(value)).toBe('');
  });

  it('shows nothing for an unreadable date', () => {
    expect(formatDateTime('garbage')).toBe('');
    expect(formatShortDate('garbage')).toBe('');
  });
});
