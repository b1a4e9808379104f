import { readonly, ref, type Ref } from 'vue';
import { en, type CatalogGroup } from './en';
import { ru } from './ru';

export type LanguageCode = 'en' | 'ru';
export type LanguagePreference = 'auto' | LanguageCode;
export type TranslationParams = Readonly<Record<string, string | number | null | undefined>>;

const catalogs: Readonly<Record<LanguageCode, CatalogGroup>> = { en, ru };

/** Whether a language code has a catalog of its own (and so its own date spelling). */
export function hasCatalog(code: string): code is LanguageCode {
  return Object.hasOwn(catalogs, code);
}

/** The language the browser asks for, reduced to one we have texts for. */
export function detectLocale(): LanguageCode {
  const tag = typeof navigator === 'undefined' ? '' : (navigator.language ?? '');
  return tag.toLowerCase().startsWith('ru') ? 'ru' : 'en';
}

// The one writer is setLocale; renders that read it follow a change of language.
const current = ref<string>(detectLocale());

/** The language code in force, read-only; may be a code without a catalog. */
export const locale: Readonly<Ref<string>> = readonly(current);

/**
 * Applies the user's language preference. A code we have no catalog for is
 * kept as asked (the page's `lang` says so) and its texts fall back to English.
 */
export function setLocale(preference: LanguagePreference | (string & {})): void {
  current.value = preference === 'auto' ? detectLocale() : preference;
  if (typeof document !== 'undefined') document.documentElement.lang = current.value;
}

function lookup(catalog: CatalogGroup | undefined, path: readonly string[]): string | undefined {
  let node: string | CatalogGroup | undefined = catalog;
  for (const name of path) {
    // Own entries only, so names like "constructor" never reach the prototype.
    if (node === undefined || typeof node === 'string' || !Object.hasOwn(node, name)) return undefined;
    node = node[name];
  }
  return typeof node === 'string' ? node : undefined;
}

const placeholder = /\{([A-Za-z0-9_]+)\}/g;

function fill(text: string, params: TranslationParams): string {
  return text.replace(placeholder, (whole: string, name: string) => {
    const value = Object.hasOwn(params, name) ? params[name] : undefined;
    return value === undefined || value === null ? whole : String(value);
  });
}

/**
 * The text of a dotted key in the current language, else in English, else the
 * key itself; placeholders are filled only when params are given.
 */
export function t(key: string, params?: TranslationParams): string {
  const path = key.split('.');
  const code = current.value;
  const text = (hasCatalog(code) ? lookup(catalogs[code], path) : undefined) ?? lookup(en, path) ?? key;
  return params === undefined ? text : fill(text, params);
}

/** For components: the lookup and a read-only view of the language in force. */
export function useTranslation(): { t: typeof t; locale: Readonly<Ref<string>> } {
  return { t, locale };
}
