import type { Address } from '@/api';

/** One "@", a dot after it, no white space and no angle brackets anywhere. */
export const ADDRESS_PATTERN = /^[^\s@<>]+@[^\s@<>]+\.[^\s@<>]+$/;

// A name, then the address in angle brackets as the part's last character.
const NAMED_ADDRESS = /^(.*?)<(.*)>$/s;

function unquote(name: string): string {
  const trimmed = name.trim();
  return trimmed.replace(/^"/, '').replace(/"$/, '').trim();
}

/**
 * The addresses in typed or pasted text: parts split at commas, semicolons
 * and line feeds, each a bare address or a name with the address in angle
 * brackets; `rest` holds the trimmed parts that are no valid address.
 */
export function splitRecipients(text: string): { found: Address[]; rest: string[] } {
  const found: Address[] = [];
  const rest: string[] = [];
  for (const raw of text.split(/[,;\n]+/)) {
    const part = raw.trim();
    if (part === '') continue;
    const named = NAMED_ADDRESS.exec(part);
    const address = named ? { name: unquote(named[1] ?? ''), email: (named[2] ?? '').trim() } : { name: '', email: part };
    if (ADDRESS_PATTERN.test(address.email)) found.push(address);
    else rest.push(part);
  }
  return { found, rest };
}

/** The addresses in typed or pasted text; parts that are no valid address are dropped without a word. */
export function parseRecipients(text: string): Address[] {
  return splitRecipients(text).found;
}

/**
 * The chips with the new addresses appended, skipping any address already
 * among them or earlier in the batch (compared lower-cased); null when
 * nothing is new.
 */
export function addRecipients(chips: readonly Address[], added: readonly Address[]): Address[] | null {
  const known = new Set(chips.map((chip) => chip.email.toLowerCase()));
  const fresh: Address[] = [];
  for (const address of added) {
    const key = address.email.toLowerCase();
    if (known.has(key)) continue;
    known.add(key);
    fresh.push({ name: address.name, email: address.email });
  }
  return fresh.length > 0 ? [...chips, ...fresh] : null;
}

/** Whether a paste should be read as addresses rather than typed in as text. */
export function looksLikeAddressList(text: string): boolean {
  return /[,;<>\n]/.test(text);
}

/** Whether the typed text ends with a separator that commits it. */
export function endsWithSeparator(text: string): boolean {
  return /[,;]\s*$/.test(text);
}
