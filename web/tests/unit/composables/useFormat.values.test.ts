import { afterEach, describe, expect, it } from 'vitest';
import { setLocale } from '@/i18n';
import { addressLabel, avatarColor, formatBytes, initialsOf } from '@/composables/useFormat';

afterEach(() => setLocale('en'));

describe('formatBytes', () => {
  it.each([
    [0, '0 B'],
    [512, '512 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1536, '2 KB'],
    [2560, '3 KB'],
    [1_048_575, '1024 KB'],
    [1_048_576, '1.0 MB'],
    [1_310_720, '1.3 MB'],
    [1_572_864, '1.5 MB'],
    [1_073_741_823, '1024.0 MB'],
    [1024 ** 3, '1.0 GB'],
    [1.25 * 1024 ** 3, '1.3 GB'],
    [5 * 1024 ** 4, '5120.0 GB'],
  ])('%d bytes give %s', (bytes, expected) => {
    expect(formatBytes(bytes)).toBe(expected);
  });

  it('writes the same in Russian', () => {
    setLocale('ru');
    expect([formatBytes(1023), formatBytes(1536), formatBytes(1_572_864)]).toEqual(['1023 B', '2 KB', '1.5 MB']);
  });
});

describe('addressLabel', () => {
  it.each([
    [null, ''],
    [undefined, ''],
    [{ name: '  Ann Lee ', email: 'ann@example.com' }, 'Ann Lee'],
    [{ name: '   ', email: 'ann@example.com' }, 'ann@example.com'],
    [{ name: '', email: 'ann@example.com' }, 'ann@example.com'],
    [{ name: null, email: 'ann@example.com' }, 'ann@example.com'],
    [{ email: 'ann@example.com' }, 'ann@example.com'],
    [{ name: '', email: '' }, ''],
  ])('of %j is %j', (address, expected) => {
    expect(addressLabel(address)).toBe(expected);
  });
});

describe('initialsOf', () => {
  it.each([
    ['north-east wind', 'NW'],
    ['   ', '?'],
    ['', '?'],
    ['. _ -', '?'],
    ['madonna', 'M'],
    ['ann lee-smith', 'AS'],
    ['"Ann Lee" <ann@example.com>', 'AC'],
    ['ann@example.com', 'AC'],
    // The at sign is no separator.
    ['ann@bob', 'A'],
    ['иван петров', 'ИП'],
    ['𝒜lice bob', '𝒜B'],
  ])('of the text %j is %s', (value, expected) => {
    expect(initialsOf(value)).toBe(expected);
  });

  it.each([
    // An empty name gives way to the address, split only at dots, hyphens and underscores.
    [{ name: '', email: 'john.doe@example.com' }, 'JC'],
    [{ name: '', displayName: 'Bo Co', email: 'q@r.s' }, 'QS'],
    [{ name: 'Zed Alpha', displayName: 'Bo Co', email: 'q@r.s' }, 'ZA'],
    [{ displayName: 'Bo Co', email: 'q@r.s' }, 'BC'],
    [{ displayName: '', email: 'first_last@mail' }, 'FL'],
    [{ email: 'solo@host' }, 'S'],
    [{}, '?'],
    [null, '?'],
  ])('of the record %j is %s', (value, expected) => {
    expect(initialsOf(value)).toBe(expected);
  });
});

describe('avatarColor', () => {
  // Reference hash computed with unbounded integers, reduced at the end.
  const hue = (text: string): number => {
    let h = 0n;
    for (let i = 0; i < text.length; i++) h = (h * 31n + BigInt(text.charCodeAt(i))) % 2n ** 32n;
    return Number(h % 360n);
  };

  it.each([
    ['abc', 'oklch(0.7 0.12 234)'],
    ['', 'oklch(0.7 0.12 0)'],
  ])('of %j is %s', (text, expected) => {
    expect(avatarColor(text)).toBe(expected);
  });

  it.each([['someone.with.a.long.address@example.com'], ['ёжик@почта.рф'], ['😀 emoji'], ['x'.repeat(500)]])(
    'wraps at 32 bits for %j',
    (text) => {
      expect(avatarColor(text)).toBe(`oklch(0.7 0.12 ${hue(text)})`);
    },
  );

  it('is the same for the same text', () => {
    expect(avatarColor('ann@example.com')).toBe(avatarColor('ann@example.com'));
    expect(avatarColor('ann@example.com')).not.toBe(avatarColor('bob@example.com'));
  });
});
