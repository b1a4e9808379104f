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
  const lines = text.split('\n').map((line) => {
    const { depth, rest } = splitQuote(line);
    const converted = linkWebAddresses(rest, hrefFor);
    if (depth === 0) return converted;
    // Each quoted line is quoted on its own, so lines keep their breaks inside `pre-wrap`.
    return `${'<blockquote>'.repeat(depth)}${converted === '' ? '&nbsp;' : converted}${'</blockquote>'.repeat(depth)}`;
  });
  return `<div class="${PLAIN_CLASS}">${lines.join('\n')}</div>`;
}
