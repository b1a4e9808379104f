/** A person as the avatar and initials see it; every field is optional. */
export interface InitialsSource {
  name?: string | null;
  displayName?: string | null;
  email?: string | null;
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
