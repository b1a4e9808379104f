import { describe, expect, it } from 'vitest';
import type { CatalogGroup } from '@/i18n/en';
import { ru } from '@/i18n/ru';

// Russian nouns and verbs agree with the number before them ("1 письмо",
// "2 письма", "5 писем"), and the catalogs hold one wording per text. So a
// count stands behind a colon ("Писем: {n}"), or before a word that does not
// change with it: an abbreviation, an adverb, a prepositional phrase. The
// second kind is listed here word for word, so that every such wording is a
// reviewed one.
const COUNT_PLACEHOLDERS = ['n', 'messages'];

const INVARIABLE: Readonly<Record<string, string>> = {
  'auth.resendIn': 'Повторная отправка через {n} с',
  'list.unreadCount': '{n} непрочит.',
  'admin.paused': '{n} на паузе',
  'admin.errors': '{n} с ошибками',
  'time.minutes': '{n} мин',
  'time.hours': '{n} ч',
};

// Texts the console puts straight after a number of its own ("12 сегодня").
const AFTER_A_NUMBER: Readonly<Record<string, string>> = {
  'admin.verified': 'с подтверждённым email',
  'admin.active1d': 'сегодня',
  'admin.active7d': 'за 7 дней',
  'admin.active30d': 'за 30 дней',
};

function texts(group: CatalogGroup, prefix = ''): [string, string][] {
  return Object.entries(group).flatMap(([name, value]) => {
    const key = prefix === '' ? name : `${prefix}.${name}`;
    return typeof value === 'string' ? [[key, value] as [string, string]] : texts(value, key);
  });
}

const all = new Map(texts(ru));

function countsIn(text: string): string[] {
  return [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]!).filter((name) => COUNT_PLACEHOLDERS.includes(name));
}

describe('Russian counts', () => {
  it('stand behind a colon unless the wording is a reviewed invariable one', () => {
    const faults = [...all]
      .filter(([key, text]) => countsIn(text).length > 0 && INVARIABLE[key] !== text)
      .filter(([, text]) => countsIn(text).some((name) => !new RegExp(`: \\{${name}\\}`).test(text)));
    expect(faults).toEqual([]);
  });

  it.each(Object.entries({ ...INVARIABLE, ...AFTER_A_NUMBER }))('%s keeps its reviewed wording', (key, text) => {
    expect(all.get(key)).toBe(text);
  });

  it.each([
    ['admin.messages', 'Писем: {n}'],
    ['admin.bodies', 'Тел писем: {n}'],
    ['admin.new30', 'Новых за 30 дней: {n}'],
    ['admin.running', 'Работают: {n}'],
    ['admin.usage', 'Писем: {messages} · {size}'],
    ['admin.pushDevices', 'Push-устройств: {n}'],
  ])('%s reads %s', (key, text) => {
    expect(all.get(key)).toBe(text);
  });
});
