// Values kept as JSON in the web view's storage. Storage is best effort: where
// it is blocked, reading `localStorage` itself throws, and a full or refused
// store fails a write; either way what is in memory stays in effect.

/** The web view's storage, or null where it is blocked. */
export function browserStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/**
 * The value stored under `key` as `validate` makes of it; undefined when
 * nothing is stored, storage cannot be read, the text is not JSON or
 * `validate` turns it down (by answering undefined).
 */
export function readJson<T>(key: string, validate: (value: unknown) => T | undefined): T | undefined {
  let parsed: unknown;
  try {
    const text = browserStorage()?.getItem(key) ?? null;
    if (text === null) return undefined;
    parsed = JSON.parse(text);
  } catch {
    return undefined;
  }
  return validate(parsed);
}

/** Stores `value` as JSON under `key`; a failing write is skipped. */
export function writeJson(key: string, value: unknown): void {
  try {
    browserStorage()?.setItem(key, JSON.stringify(value));
  } catch {
    // Storage is best effort.
  }
}

/** Removes what is stored under `key`; a failing removal is skipped. */
export function removeStored(key: string): void {
  try {
    browserStorage()?.removeItem(key);
  } catch {
    // Storage is best effort.
  }
}

/** A JSON object (not null, not an array): the shape every stored record has. */
export function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}
