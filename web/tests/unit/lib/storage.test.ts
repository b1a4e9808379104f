import { afterEach, describe, expect, it, vi } from 'vitest';
import { isRecord, readJson, removeStored, writeJson } from '@/lib/storage';

const KEY = 'quorvelle.test';
const asText = (value: unknown) => (typeof value === 'string' ? value : undefined);

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('readJson', () => {
  it.each<[string, string | null, string | undefined]>([
    ['nothing stored', null, undefined],
    ['text that is not JSON', '{"half', undefined],
    ['an empty text', '', undefined],
    ['JSON the check turns down', '42', undefined],
    ['JSON the check takes', '"kept"', 'kept'],
  ])('%s gives %s', (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem(KEY, stored);
    expect(readJson(KEY, asText)).toBe(expected);
  });

  it('gives what the check makes of the value', () => {
    localStorage.setItem(KEY, '[1,"a",2]');
    expect(readJson(KEY, (value) => (Array.isArray(value) ? value.length : undefined))).toBe(3);
  });

  it('gives undefined where reading the storage itself throws', () => {
    localStorage.setItem(KEY, '"kept"');
    const own = Object.getOwnPropertyDescriptor(globalThis, 'localStorage');
    Object.defineProperty(globalThis, 'localStorage', {
      configurable: true,
      get: () => {
        throw new DOMException('blocked', 'SecurityError');
      },
    });
    try {
      expect(readJson(KEY, asText)).toBeUndefined();
      expect(() => writeJson(KEY, 'x')).not.toThrow();
      expect(() => removeStored(KEY)).not.toThrow();
    } finally {
      if (own !== undefined) Object.defineProperty(globalThis, 'localStorage', own);
    }
  });
});

describe('writeJson and removeStored', () => {
  it('store the value as JSON text under the key, and remove it', () => {
    writeJson(KEY, { theme: 'dark', list: [1, 2] });
    expect(localStorage.getItem(KEY)).toBe('{"theme":"dark","list":[1,2]}');
    removeStored(KEY);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it('skip a write the storage refuses', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => writeJson(KEY, 'x')).not.toThrow();
  });
});

describe('isRecord', () => {
  it.each<[unknown, boolean]>([
    [{}, true],
    [{ a: 1 }, true],
    [[], false],
    [null, false],
    ['text', false],
    [3, false],
  ])('%j is a record: %s', (value, expected) => {
    expect(isRecord(value)).toBe(expected);
  });
});
