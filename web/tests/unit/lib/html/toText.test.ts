import { describe, expect, it } from 'vitest';
import { htmlToText } from '@/lib/html';

describe('htmlToText', () => {
  it.each([
    ['an ordered list numbers its items', '<ol><li>one</li><li>two</li></ol>', '1. one\n2. two'],
    ['a bulleted list marks its items', '<ul><li>a</li><li>b</li></ul>', '• a\n• b'],
    ['a link whose text is its address is written once', '<a href="https://x.org">https://x.org</a>', 'https://x.org'],
    ['a link with other text adds the address', 'see <a href="https://x.org/a">this</a>', 'see this (https://x.org/a)'],
    ['a link without href is its text', '<a>plain</a>', 'plain'],
    ['an image gives its alt text', 'logo <img src="cid:x" alt="Logo"> <img src="cid:y">', 'logo [Logo]'],
    ['a quoted line is marked, then an empty quote line', '<blockquote><div>line</div></blockquote>', '> line\n>'],
    ['nested quotes', '<blockquote><blockquote><div>deep</div></blockquote></blockquote>', '> > deep\n> >\n>'],
    ['div lines and empty lines', '<div>a</div><div><br></div><div>b</div>', 'a\n\nb'],
    ['runs of blank lines shrink to one', '<p>a</p><p></p><p></p><p></p><p>b</p>', 'a\n\nb'],
    ['white space and non-breaking spaces collapse', '<div>a \u00a0\n b&nbsp;&nbsp;c </div>', 'a b c'],
    ['script and style are skipped', '<style>p{}</style><div>x<script>y()</script></div>', 'x'],
    ['br breaks lines', 'a<br>b<br>', 'a\nb'],
    ['table rows are lines', '<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>', 'ab\nc'],
  ])('%s', (_name, html, text) => {
    expect(htmlToText(html)).toBe(text);
  });

  it('handles deep nesting without recursion', () => {
    const depth = 10_000;
    expect(htmlToText(`${'<span>'.repeat(depth)}x${'</span>'.repeat(depth)}`)).toBe('x');
  });
});
