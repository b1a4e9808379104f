import { describe, expect, it } from 'vitest';
import { renderPlainText, renderPlainTextParts } from '@/reader/plainText';
import { PLAIN_CLASS } from '@/reader/messageDocument';

const wrap = (html: string) => `<div class="quorvelle-plain">${html}</div>`;

describe('renderPlainText', () => {
  it.each([
    ['a plain line', 'Hello', 'Hello'],
    ['two quote marks each followed by a space', '> > word', '<blockquote><blockquote>word</blockquote></blockquote>'],
    ['a lone quote mark', '>', '<blockquote>&nbsp;</blockquote>'],
    ['quote marks without spaces', '>>x', '<blockquote><blockquote>x</blockquote></blockquote>'],
    ['a quote mark inside the line', 'a > b', 'a &gt; b'],
    ['markup', '<img src=x onerror=alert(1)>', '&lt;img src=x onerror=alert(1)&gt;'],
    ['an address at the end of a sentence', 'See https://example.com/a.', 'See <a href="https://example.com/a">https://example.com/a</a>.'],
    ['an address in parentheses', '(http://example.com)', '(<a href="http://example.com">http://example.com</a>)'],
    ['an address in angle brackets', '<https://example.com>', '&lt;<a href="https://example.com">https://example.com</a>&gt;'],
    ['an address before a quote mark', 'href="https://example.com/x"', 'href=&quot;<a href="https://example.com/x">https://example.com/x</a>&quot;'],
    ['a script link', 'javascript:alert(1)', 'javascript:alert(1)'],
  ])('%s', (_, text, expected) => {
    expect(renderPlainText(text)).toBe(wrap(expected));
  });

  it('quotes every quoted line on its own and keeps the line feeds', () => {
    expect(renderPlainText('On Monday:\n> first\n>\n> second\nreply')).toBe(
      wrap('On Monday:\n<blockquote>first</blockquote>\n<blockquote>&nbsp;</blockquote>\n<blockquote>second</blockquote>\nreply'),
    );
  });

  it('never lets a linked address close its attribute', () => {
    const html = renderPlainText('https://example.com/"onmouseover="alert(1)');
    expect(html).not.toContain('"onmouseover');
    expect(html).toContain('<a href="https://example.com/">https://example.com/</a>');
  });
});

describe('renderPlainTextParts', () => {
  const inner = (html: string, open: string) => html.slice(open.length, -'</div>'.length);
  const open = `<div class="${PLAIN_CLASS}">`;
  const text = Array.from({ length: 400 }, (_, i) =>
    i % 7 === 0 ? '' : i % 5 === 0 ? `> quoted ${i}` : i % 11 === 0 ? `>> ` : `line ${i} see https://example.com/${i}`,
  ).join('\n');

  it('a short text is one part, as renderPlainText writes it', () => {
    expect(renderPlainTextParts('one\ntwo https://example.com', undefined, 1000)).toEqual({
      first: renderPlainText('one\ntwo https://example.com'),
      rest: [],
    });
  });

  it('a long one in parts that hold every line of the whole, in order, each part ending on a line of plain text', () => {
    const { first, rest } = renderPlainTextParts(text, undefined, 500);
    expect(rest.length).toBeGreaterThan(10);
    const parts = [inner(first, open), ...rest.map((part) => inner(part(), '<div>'))];
    expect(parts.join('\n')).toBe(inner(renderPlainText(text), open));
    for (const part of parts.slice(0, -1)) {
      const last = part.split('\n').at(-1)!;
      expect(last).not.toBe('');
      expect(last.startsWith('<blockquote>')).toBe(false);
      expect(part.length).toBeLessThan(2 * (500 + 200));
    }
  });
});
