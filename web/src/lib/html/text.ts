import { escapeHtml } from './escape';

// A web address runs to white space, an angle bracket or a quote mark (so
// "<https://host/>" and href="https://host/" link the address alone) and
// never ends in the punctuation of the sentence around it. The search runs on
// the raw text: on escaped text "&lt;" and "&quot;" would look like address
// characters.
const WEB_ADDRESS = /https?:\/\/[^\s<>"']+[^\s<>"'.,;:!?)\]]/g;

/**
 * Escapes a line of plain text and turns each web address in it into a link.
 * `hrefFor` gives the `href` a link gets for its address (null: a link
 * without one); without it the address itself.
 */
export function linkWebAddresses(text: string, hrefFor?: (address: string) => string | null): string {
  let html = '';
  let last = 0;
  for (const match of text.matchAll(WEB_ADDRESS)) {
    const address = escapeHtml(match[0]);
    const href = hrefFor === undefined ? match[0] : hrefFor(match[0]);
    const opening = href === null ? '<a>' : `<a href="${escapeHtml(href)}">`;
    html += `${escapeHtml(text.slice(last, match.index))}${opening}${address}</a>`;
    last = match.index + match[0].length;
  }
  return html + escapeHtml(text.slice(last));
}

export interface QuotedLine {
  /** How many ">" marks open the line. */
  depth: number;
  /** The line after its quote marks. */
  rest: string;
}

/** Splits the quote marks (">" each with at most one white space after it) off a line. */
export function splitQuote(line: string): QuotedLine {
  const prefix = /^(?:>\s?)*/.exec(line)?.[0] ?? '';
  const depth = prefix.split('>').length - 1;
  return { depth, rest: line.slice(prefix.length) };
}

/** Plain text as editor HTML: one div per line, quotes as nested blockquotes, links made. */
export function textToHtml(text: string): string {
  let html = '';
  let open = 0;
  for (const line of text.replace(/\r\n/g, '\n').split('\n')) {
    const { depth, rest } = splitQuote(line);
    for (; open < depth; open += 1) html += '<blockquote>';
    for (; open > depth; open -= 1) html += '</blockquote>';
    const content = linkWebAddresses(rest);
    html += content === '' ? '<div><br></div>' : `<div>${content}</div>`;
  }
  return html + '</blockquote>'.repeat(open);
}
