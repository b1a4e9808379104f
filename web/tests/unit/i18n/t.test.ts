import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setLocale, t } from '@/i18n';
import { en } from '@/i18n/en';

describe('t', () => {
  beforeEach(() => setLocale('en'));

  it.each([
    ['app.cancel', 'Cancel'],
    ['auth.errors.invalid_credentials', 'Wrong email or password.'],
    ['no.such.key', 'no.such.key'],
    // A key that names a group is no text.
    ['folders', 'folders'],
    ['auth.errors', 'auth.errors'],
    // Walking past a text fails as well.
    ['app.cancel.more', 'app.cancel.more'],
    ['', ''],
    ['app..cancel', 'app..cancel'],
    // Inherited names are never entries.
    ['app.constructor', 'app.constructor'],
    ['__proto__.toString', '__proto__.toString'],
    ['toString', 'toString'],
  ])('looks up %j as %j', (key, expected) => {
    expect(t(key)).toBe(expected);
  });

  it.each([
    ['empty params leave the placeholder', 'list.selected', {}, '{n} selected'],
    ['zero gives the digit', 'list.selected', { n: 0 }, '0 selected'],
    ['a number', 'list.selected', { n: 12 }, '12 selected'],
    ['a text', 'addAccount.signInWith', { provider: 'Google' }, 'Sign in with Google'],
    ['null leaves it', 'list.selected', { n: null }, '{n} selected'],
    ['undefined leaves it', 'list.selected', { n: undefined }, '{n} selected'],
    ['an empty text replaces it', 'list.selected', { n: '' }, ' selected'],
    ['every occurrence and several names', 'compose.wroteOn', { date: 'D', name: 'N' }, 'On D, N wrote:'],
    ['only the names given', 'compose.wroteOn', { name: 'N' }, 'On {date}, N wrote:'],
    ['the key standing in for a text', 'missing.{n}.key', { n: 3 }, 'missing.3.key'],
    ['no replacement inside a value', 'compose.wroteOn', { date: '{name}', name: 'N' }, 'On {name}, N wrote:'],
  ])('%s', (_, key, params, expected) => {
    expect(t(key, params)).toBe(expected);
  });

  it('replaces nothing without params', () => {
    expect(t('list.selected')).toBe('{n} selected');
    expect(t('missing.{n}')).toBe('missing.{n}');
  });

  it.each([
    ['{a_1} {B2}', { a_1: 'x', B2: 'y' }, 'x y'],
    ['{a-b} {a b} {} {ä}', { 'a-b': 'x', 'a b': 'x', '': 'x', ä: 'x' }, '{a-b} {a b} {} {ä}'],
    ['{{n}}', { n: 1 }, '{1}'],
  ])('takes placeholder names of letters, digits and underscores only: %j', (key, params, expected) => {
    expect(t(key, params)).toBe(expected);
  });

  it('does not take inherited values for placeholders', () => {
    expect(t('{constructor}', {})).toBe('{constructor}');
  });
});

describe('t in Russian', () => {
  beforeEach(() => setLocale('ru'));
  afterEach(() => {
    delete (en.app as Record<string, string>).onlyInEnglish;
    setLocale('en');
  });

  it('reads the Russian catalog', () => {
    expect(t('list.selected', { n: 0 })).toBe('Выбрано: 0');
  });

  it('falls back to English for a key only English holds', () => {
    (en.app as Record<string, string>).onlyInEnglish = 'Only in English {n}';
    expect(t('app.onlyInEnglish', { n: 1 })).toBe('Only in English 1');
  });

  it('returns the key when neither holds it', () => {
    expect(t('app.nowhere')).toBe('app.nowhere');
  });
});
