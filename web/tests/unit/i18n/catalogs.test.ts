import { describe, expect, it } from 'vitest';
import { en, type CatalogGroup } from '@/i18n/en';
import { ru } from '@/i18n/ru';

// Every group and sub-group with its number of texts, in catalog order.
const GROUPS: ReadonlyArray<readonly [string, number]> = [
  ['links', 3],
  ['app', 11],
  ['auth', 38],
  ['auth.errors', 12],
  ['onboarding', 2],
  ['addAccount', 21],
  ['addAccount.notes', 3],
  ['addAccount.errors', 4],
  ['addAccount.providers', 13],
  ['sidebar', 16],
  ['folders', 9],
  ['list', 19],
  ['message', 41],
  ['compose', 32],
  ['compose.errors', 3],
  ['settings', 68],
  ['settings.colors', 7],
  ['paused', 5],
  ['admin', 48],
  ['admin.reasons', 2],
  ['time', 3],
  ['notify', 1],
];

interface Walked {
  texts: Map<string, string>;
  groups: [string, number][];
}

function walk(catalog: CatalogGroup): Walked {
  const texts = new Map<string, string>();
  const groups: [string, number][] = [];
  const visit = (group: CatalogGroup, prefix: string): void => {
    let own = 0;
    const entry: [string, number] = [prefix, 0];
    if (prefix !== '') groups.push(entry);
    for (const [name, value] of Object.entries(group)) {
      const key = prefix === '' ? name : `${prefix}.${name}`;
      if (typeof value === 'string') {
        texts.set(key, value);
        own += 1;
      } else {
        visit(value, key);
      }
    }
    entry[1] = own;
  };
  visit(catalog, '');
  return { texts, groups };
}

const placeholders = (text: string): string[] => [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1] ?? '').sort();

const catalogs = { en: walk(en), ru: walk(ru) };

describe('catalogs', () => {
  it.each(Object.entries(catalogs))('%s has the groups and counts in order, 361 texts', (_, walked) => {
    expect(walked.groups).toEqual(GROUPS);
    expect(walked.texts.size).toBe(361);
  });

  it('hold the same keys in the same order', () => {
    const missingInRu = [...catalogs.en.texts.keys()].filter((key) => !catalogs.ru.texts.has(key));
    const missingInEn = [...catalogs.ru.texts.keys()].filter((key) => !catalogs.en.texts.has(key));
    expect({ missingInRu, missingInEn }).toEqual({ missingInRu: [], missingInEn: [] });
    expect([...catalogs.ru.texts.keys()]).toEqual([...catalogs.en.texts.keys()]);
  });

  it('use the same placeholders in both languages', () => {
    const differing = [...catalogs.en.texts].filter(
      ([key, text]) => placeholders(text).join() !== placeholders(catalogs.ru.texts.get(key) ?? '').join(),
    );
    expect(differing.map(([key]) => key)).toEqual([]);
  });

  it.each(Object.entries(catalogs))('%s has no empty text', (_, walked) => {
    expect([...walked.texts].filter(([, text]) => text.trim() === '').map(([key]) => key)).toEqual([]);
  });

  it.each(Object.entries(catalogs))('%s names the product only through {brand}, but for links.otherAccount', (_, walked) => {
    const literal = [...walked.texts].filter(([, text]) => text.includes('Quorvelle')).map(([key]) => key);
    expect(literal).toEqual(['links.otherAccount']);
  });

  it.each([
    ['auth.signInTitle', 'Sign in to {brand}', 'Вход в {brand}'],
    ['list.selected', '{n} selected', 'Выбрано: {n}'],
    ['list.unreadCount', '{n} unread', '{n} непрочит.'],
    ['compose.wroteOn', 'On {date}, {name} wrote:', '{date}, {name} пишет:'],
    ['sidebar.deleteFolderConfirm', 'Delete folder “{name}” and the messages in it?', 'Удалить папку «{name}» вместе с письмами в ней?'],
    ['time.minutes', '{n}m', '{n} мин'],
    ['folders.all', 'All Mail', 'Вся почта'],
    ['addAccount.providers.rambler', 'Rambler', 'Рамблер'],
    ['admin.reasons.admin', 'by admin', 'администратором'],
  ])('%s reads as quoted', (key, english, russian) => {
    expect([catalogs.en.texts.get(key), catalogs.ru.texts.get(key)]).toEqual([english, russian]);
  });
});
