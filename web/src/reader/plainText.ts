import { linkWebAddresses, splitQuote } from '@/lib/html';
import { PLAIN_CLASS } from './messageDocument';

/** A plain-text body as the message document's HTML: quote levels and links, white space kept. */
export function renderPlainText(text: string): string {
  const lines = text.split('\n').map((line) => {
    const { depth, rest } = splitQuote(line);
    const converted = linkWebAddresses(rest);
    if (depth === 0) return converted;
    // Each quoted line is quoted on its own, so lines keep their breaks inside `pre-wrap`.
    return `${'<blockquote>'.repeat(depth)}${converted === '' ? '&nbsp;' : converted}${'</blockquote>'.repeat(depth)}`;
  });
  return `<div class="${PLAIN_CLASS}">${lines.join('\n')}</div>`;
}
