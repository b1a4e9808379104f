import { linkWebAddresses, splitQuote } from '@/lib/html';
import { PLAIN_CLASS } from './messageDocument';

/**
 * A plain-text body as the message document's HTML: quote levels and links,
 * white space kept. Every character of the text is escaped and the only
 * markup is this function's own, so the result is safe as it stands; with
 * `hrefFor` (the reader's link book) each link gets the inert address the
 * HTML cleaner would have given it, and the text needs no cleaning.
 */
export function renderPlainText(text: string, hrefFor?: (address: string) => string | null): string {
  return `<div class="${PLAIN_CLASS}">${renderedLines(text, hrefFor).join('\n')}</div>`;
}

/** A long text's first screen and the rest, in parts of about this many characters. */
export const TEXT_PART_CHARS = 64_000;

export interface TextParts {
  /** The text's first part, as `renderPlainText` would write a text of it alone. */
  first: string;
  /**
   * The later parts, each written when first asked for (so a long text's
   * first screen waits for none of them): a block to append inside the first
   * part's box, in order.
   */
  rest: (() => string)[];
}

/**
 * `renderPlainText` in parts, so that a long text's first screen is shown
 * before the rest is written and laid out. Each later part is a block of its
 * own lines; a part ends only on a line of plain text (never on an empty
 * line, whose line break the end of a block would swallow, nor on a quote),
 * so the parts show exactly what the whole would.
 */
export function renderPlainTextParts(
  text: string,
  hrefFor?: (address: string) => string | null,
  partChars = TEXT_PART_CHARS,
): TextParts {
  if (text.length <= partChars) return { first: renderPlainText(text, hrefFor), rest: [] };
  const lines = text.split('\n');
  const parts: string[][] = [];
  let start = 0;
  let size = 0;
  for (let i = 0; i < lines.length; i += 1) {
    const line = lines[i]!;
    size += line.length + 1;
    // Only after a plain line of text: the line break after a quote or an empty line belongs to what follows it.
    if (size >= partChars && line !== '' && splitQuote(line).depth === 0 && i + 1 < lines.length) {
      parts.push(lines.slice(start, i + 1));
      start = i + 1;
      size = 0;
    }
  }
  parts.push(lines.slice(start));
  const written = (part: string[]) => part.map((line) => renderedLine(line, hrefFor)).join('\n');
  return {
    first: `<div class="${PLAIN_CLASS}">${written(parts[0]!)}</div>`,
    rest: parts.slice(1).map((part) => {
      let html: string | null = null;
      return () => (html ??= `<div>${written(part)}</div>`);
    }),
  };
}

function renderedLines(text: string, hrefFor?: (address: string) => string | null): string[] {
  return text.split('\n').map((line) => renderedLine(line, hrefFor));
}

function renderedLine(line: string, hrefFor?: (address: string) => string | null): string {
  const { depth, rest } = splitQuote(line);
  const converted = linkWebAddresses(rest, hrefFor);
  if (depth === 0) return converted;
  // Each quoted line is quoted on its own, so lines keep their breaks inside `pre-wrap`.
  return `${'<blockquote>'.repeat(depth)}${converted === '' ? '&nbsp;' : converted}${'</blockquote>'.repeat(depth)}`;
}
