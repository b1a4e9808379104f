import { afterEach, describe, expect, it, vi } from 'vitest';
import { computed, isReadonly, nextTick, ref, watchEffect } from 'vue';
import { detectLocale, locale, setLocale, t, useTranslation } from '@/i18n';

function browserLanguage(tag: string): void {
  vi.spyOn(navigator, 'language', 'get').mockReturnValue(tag);
}

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  setLocale('en');
});

describe('detectLocale', () => {
  it.each([
    ['ru-RU', 'ru'],
    ['RU', 'ru'],
    ['ru', 'ru'],
    ['Ru-by', 'ru'],
    ['uk-UA', 'en'],
    ['be', 'en'],
    ['en-GB', 'en'],
    ['de', 'en'],
    ['', 'en'],
  ])('reduces %j to %s', (tag, expected) => {
    browserLanguage(tag);
    expect(detectLocale()).toBe(expected);
  });

  it('is English where there is no navigator', () => {
    vi.stubGlobal('navigator', undefined);
    expect(detectLocale()).toBe('en');
  });
});

describe('setLocale', () => {
  it.each([
    ['ru-RU', 'ru', 'Отмена'],
    ['RU', 'ru', 'Отмена'],
    ['uk-UA', 'en', 'Cancel'],
    ['be', 'en', 'Cancel'],
  ])('auto with the browser at %s gives %s', (tag, expected, cancel) => {
    browserLanguage(tag);
    setLocale('auto');
    expect(locale.value).toBe(expected);
    expect(document.documentElement.lang).toBe(expected);
    expect(t('app.cancel')).toBe(cancel);
  });

  it.each([
    ['ru', 'Отмена'],
    ['en', 'Cancel'],
  ])('an explicit %s wins over the browser', (code, cancel) => {
    browserLanguage(code === 'ru' ? 'en-US' : 'ru-RU');
    setLocale(code);
    expect([locale.value, document.documentElement.lang, t('app.cancel')]).toEqual([code, code, cancel]);
  });

  it('keeps a code without a catalog and shows English', () => {
    setLocale('ru');
    setLocale('de');
    expect(locale.value).toBe('de');
    expect(document.documentElement.lang).toBe('de');
    expect(t('app.cancel')).toBe('Cancel');
  });
});

describe('useTranslation', () => {
  it('hands out the lookup and a read-only language that follows setLocale', async () => {
    const { t: translate, locale: current } = useTranslation();
    expect(isReadonly(current)).toBe(true);
    const label = computed(() => translate('app.cancel'));
    const seen = ref<string[]>([]);
    const stop = watchEffect(() => {
      seen.value.push(current.value);
    });
    expect(label.value).toBe('Cancel');
    setLocale('ru');
    await nextTick();
    expect(label.value).toBe('Отмена');
    expect(seen.value).toEqual(['en', 'ru']);
    stop();
  });
});

describe('start-up language', () => {
  it('is detected when the module loads and leaves the page lang alone', async () => {
    vi.resetModules();
    browserLanguage('ru-RU');
    document.documentElement.lang = 'en';
    const fresh = await import('@/i18n');
    expect(fresh.locale.value).toBe('ru');
    expect(fresh.t('app.cancel')).toBe('Отмена');
    expect(document.documentElement.lang).toBe('en');
  });
});
