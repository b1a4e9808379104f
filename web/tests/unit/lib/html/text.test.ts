import { describe, expect, it } from 'vitest';
import { escapeHtml, isSafeLink, linkWebAddresses, textToHtml } from '@/lib/html';

describe('isSafeLink', () => {
  it.each([
    ['a web address', 'https://example.com/a', true],
    ['a plain web address', 'http://example.com', true],
    ['a web address with a leading space', '  https://example.com', true],
    ['a mail link in capitals', 'MAILTO:bob@example.com', true],
    ['a scheme in capitals', 'HTTPS://example.com', true],
    ['a telephone link', 'tel:+123', false],
    ['a script link', 'javascript:alert(1)', false],
    ['a data link', 'data:text/html,<b>x</b>', false],
    ['a file link', 'file:///etc/passwd', false],
    ['a relative address', '/mail', false],
    ['a web address with a trailing line feed', 'https://example.com\n', false],
    ['a tab inside the scheme', 'java\tscript:alert(1)', false],
    ['a delete character', 'https://example.com/\u007f', false],
    ['nothing', '', false],
  ])('%s', (_, link, expected) => {
    expect(isSafeLink(link)).toBe(expected);
  });
});

describe('escapeHtml', () => {
  it('replaces the five characters that mean something in HTML', () => {
    expect(escapeHtml(`<a href="x" title='y'>&</a>`)).toBe(
      '&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;',
    );
  });

  it('escapes an entity once, not the ampersand it brings in', () => {
    expect(escapeHtml('&lt;')).toBe('&amp;lt;');
    expect(escapeHtml('<')).toBe('&lt;');
  });
});

describe('linkWebAddresses', () => {
  it.each([
    ['an address at the end of a sentence', 'See https://example.com.', 'See <a href="https://example.com">https://example.com</a>.'],
    ['an address in parentheses', '(https://example.com/a)', '(<a href="https://example.com/a">https://example.com/a</a>)'],
    ['an address in angle brackets', '<https://example.com>', '&lt;<a href="https://example.com">https://example.com</a>&gt;'],
    ['an address in double quotes', '"https://example.com/x"', '&quot;<a href="https://example.com/x">https://example.com/x</a>&quot;'],
    ['an address in single quotes', "'https://example.com/x'", '&#39;<a href="https://example.com/x">https://example.com/x</a>&#39;'],
    ['an address with a query', 'https://example.com/?a=1&b=2', '<a href="https://example.com/?a=1&amp;b=2">https://example.com/?a=1&amp;b=2</a>'],
    ['a script link', 'javascript:alert(1)', 'javascript:alert(1)'],
    ['markup around an address', '<b>http://x.y</b>', '&lt;b&gt;<a href="http://x.y">http://x.y</a>&lt;/b&gt;'],
    ['a bare scheme', 'https://', 'https://'],
  ])('%s', (_, text, expected) => {
    expect(linkWebAddresses(text)).toBe(expected);
  });
});

describe('textToHtml', () => {
  it.each([
    ['one line', 'Hello', '<div>Hello</div>'],
    ['an empty line', 'a\n\nb', '<div>a</div><div><br></div><div>b</div>'],
    ['CRLF line ends', 'a\r\nb', '<div>a</div><div>b</div>'],
    ['two nested quote marks', '> > word', '<blockquote><blockquote><div>word</div></blockquote></blockquote>'],
    ['quote marks without spaces', '>>word', '<blockquote><blockquote><div>word</div></blockquote></blockquote>'],
    [
      'a quote that ends',
      '> a\n> b\nc',
      '<blockquote><div>a</div><div>b</div></blockquote><div>c</div>',
    ],
    ['a quote deepening and closing at the end', '> a\n>> b', '<blockquote><div>a</div><blockquote><div>b</div></blockquote></blockquote>'],
    ['markup in the text', '<script>x</script>', '<div>&lt;script&gt;x&lt;/script&gt;</div>'],
    ['a sentence with an address', 'Go to https://example.com.', '<div>Go to <a href="https://example.com">https://example.com</a>.</div>'],
  ])('%s', (_, text, expected) => {
    expect(textToHtml(text)).toBe(expected);
  });
});
