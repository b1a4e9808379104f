// Relative, not `@/`, so the module also loads under plain Node for the benchmark.
import { hasCatalog, locale, t } from '../i18n';

/** A date as the service sends it (ISO text or time value), or a Date. */
export type DateInput = string | number | Date;

/** A person as the avatar and initials see it; every field is optional. */
export interface InitialsSource {
  name?: string | null;
  displayName?: string | null;
  email?: string | null;
}

/** A sender or recipient as the service sends it. */
export interface AddressLike {
  name?: string | null;
  email?: string | null;
}

const DAY_MS = 86_400_000;
const MINUTE_MS = 60_000;

// Dates are spelled in the interface language; a code without a catalog shows
// English texts, so its dates are English too.
function dateLocale(): string {
  const code = locale.value;
  return hasCatalog(code) ? code : 'en';
}

// Building a formatter is far dearer than using one, and list rows format many dates.
const formatters = new Map<string, Intl.DateTimeFormat>();

function formatWith(date: Date, style: string, options: Intl.DateTimeFormatOptions): string {
  const code = dateLocale();
  const cacheKey = `${code}|${style}`;
  let formatter = formatters.get(cacheKey);
  if (formatter === undefined) {
    formatter = new Intl.DateTimeFormat(code, options);
    formatters.set(cacheKey, formatter);
  }
  return formatter.format(date);
}

const TIME: Intl.DateTimeFormatOptions = { hour: '2-digit', minute: '2-digit' };
const WEEKDAY: Intl.DateTimeFormatOptions = { weekday: 'short' };
const DAY_MONTH: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'short' };
const DAY_MONTH_YEAR: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'short', year: 'numeric' };
const UTC_DAY_MONTH_YEAR: Intl.DateTimeFormatOptions = { ...DAY_MONTH_YEAR, timeZone: 'UTC' };
const FULL: Intl.DateTimeFormatOptions = {
  weekday: 'short',
  day: 'numeric',
  month: 'long',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
};

// An unreadable date shows nothing rather than breaking the row that holds it.
function toDate(value: DateInput): Date | null {
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

function localMidnight(date: Date): number {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
}

/** The date of a message row: time today, "Yesterday", weekday this week, else day and month (and year). */
export function formatListDate(value: DateInput, now: DateInput = Date.now()): string {
  const date = toDate(value);
  const reference = toDate(now);
  if (date === null || reference === null) return '';
  // Rounded, so days of 23 or 25 hours around clock changes still count as one.
  const days = Math.round((localMidnight(reference) - localMidnight(date)) / DAY_MS);
  if (days === 0) return formatWith(date, 'time', TIME);
  if (days === 1) return t('list.yesterday');
  if (days >= 2 && days <= 6) return formatWith(date, 'weekday', WEEKDAY);
  if (date.getFullYear() === reference.getFullYear()) return formatWith(date, 'dayMonth', DAY_MONTH);
  return formatWith(date, 'dayMonthYear', DAY_MONTH_YEAR);
}

/** The full date and time, as in the reader's header. */
export function formatDateTime(value: DateInput): string {
  const date = toDate(value);
  return date === null ? '' : formatWith(date, 'full', FULL);
}

/** How long ago: "now", minutes, hours, then the list date; "never" without a value. */
export function formatRelativeTime(value: DateInput | null | undefined): string {
  if (value === null || value === undefined || value === '') return t('settings.never');
  const date = toDate(value);
  if (date === null) return '';
  // Math.round sends halves up: 59.5 minutes are an hour.
  const minutes = Math.round((Date.now() - date.getTime()) / MINUTE_MS);
  if (minutes < 1) return t('time.justNow');
  if (minutes < 60) return t('time.minutes', { n: minutes });
  const hours = Math.round(minutes / 60);
  if (hours < 24) return t('time.hours', { n: hours });
  return formatListDate(date);
}

/** Day, short month and year; empty without a value. */
export function formatShortDate(value: DateInput | null | undefined): string {
  if (value === null || value === undefined || value === '') return '';
  const date = toDate(value);
  return date === null ? '' : formatWith(date, 'dayMonthYear', DAY_MONTH_YEAR);
}

/**
 * A calendar day counted in UTC ("2026-03-01", as the service counts days) as
 * a short date: read in UTC, so a reader west of UTC does not see the day before.
 */
export function formatShortUtcDay(day: string | null | undefined): string {
  if (day === null || day === undefined || day === '') return '';
  const date = toDate(day);
  return date === null ? '' : formatWith(date, 'utcDayMonthYear', UTC_DAY_MONTH_YEAR);
}

const KB = 1024;
const MB = KB * KB;
const GB = MB * KB;

// Dividing by a power of two is exact, so rounding tenths this way sends true halves up.
function tenths(bytes: number, unit: number): string {
  return (Math.round((bytes * 10) / unit) / 10).toFixed(1);
}

/** A byte size with "." as separator and the same units in every language. */
export function formatBytes(bytes: number): string {
  if (bytes < KB) return `${bytes} B`;
  if (bytes < MB) return `${Math.round(bytes / KB)} KB`;
  if (bytes < GB) return `${tenths(bytes, MB)} MB`;
  return `${tenths(bytes, GB)} GB`;
}

/** The shown name of a sender or recipient: the trimmed name, else the address. */
export function addressLabel(address: AddressLike | null | undefined): string {
  if (!address) return '';
  return address.name?.trim() || address.email || '';
}

/**
 * One or two upper-case letters for an avatar. A record's `name` is taken even
 * when empty (then the address stands in), so a caller that passes a name is
 * never answered with an unrelated `displayName`.
 */
export function initialsOf(value: string | InitialsSource | null | undefined): string {
  let source: string;
  if (typeof value === 'string') {
    source = value;
  } else if (value) {
    const named = 'name' in value ? value.name : value.displayName;
    source = named || value.email || '';
  } else {
    source = '';
  }
  const cleaned = source.replace(/[<>"]/g, '').trim();
  // The @ of an address is deliberately no separator.
  const pieces = cleaned.split(/[\s._-]+/).filter((piece) => piece !== '');
  const first = pieces[0];
  if (first === undefined) return '?';
  const last = pieces[pieces.length - 1] ?? first;
  // Whole code points, so a name starting with an astral character stays intact.
  const head = (piece: string): string => Array.from(piece)[0] ?? '';
  return pieces.length === 1 ? head(first).toUpperCase() : (head(first) + head(last)).toUpperCase();
}

/** A stable colour per text, so one sender always gets the same avatar. */
export function avatarColor(text: string): string {
  let hash = 0;
  for (let i = 0; i < text.length; i++) {
    hash = (Math.imul(hash, 31) + text.charCodeAt(i)) >>> 0;
  }
  return `oklch(0.7 0.12 ${hash % 360})`;
}
