import { describe, expect, it } from 'vitest';
import {
  buildMessageDocument,
  cardStyle,
  contentSecurityPolicy,
  hasHtml,
  hasRemoteContent,
} from '@/reader/messageDocument';

const STRICT =
  "default-src 'none'; img-src data: blob:; style-src 'unsafe-inline'; font-src data:; media-src 'none'; form-action 'none'; base-uri 'none'";
const PERMISSIVE =
  "default-src 'none'; img-src * data: blob:; style-src 'unsafe-inline'; font-src data:; media-src 'none'; form-action 'none'; base-uri 'none'";

function parse(html: string): Document {
  return new DOMParser().parseFromString(html, 'text/html');
}

function build(overrides: Partial<Parameters<typeof buildMessageDocument>[0]> = {}): string {
  return buildMessageDocument({ content: '<p>Hi</p>', revision: 1, remoteImages: false, dark: false, card: false, ...overrides });
}

describe('the content security policy', () => {
  it.each([
    [false, STRICT],
    [true, PERMISSIVE],
  ])('with remote images allowed: %s', (allowed, policy) => {
    expect(contentSecurityPolicy(allowed)).toBe(policy);
    expect(build({ remoteImages: allowed })).toContain(`<meta http-equiv="Content-Security-Policy" content="${policy}">`);
  });
});

describe('buildMessageDocument', () => {
  it('lays the document out in order: doctype, revision, charset, policy, no prefetching, link target, style, the card', () => {
    const html = build({ revision: 7 });
    expect(html.startsWith('<!doctype html><html data-quorvelle-document="7"><head><meta charset="utf-8"><meta http-equiv="Content-Security-Policy"')).toBe(true);
    expect(html).toContain(
      `content="${STRICT}"><meta http-equiv="x-dns-prefetch-control" content="off"><meta name="referrer" content="no-referrer">` +
        `<base target="_blank">\n<style>\n:root {`,
    );
    expect(html).toContain(`}\n</style></head><body><quorvelle-card style="${cardStyle(false)}"><p>Hi</p></quorvelle-card></body></html>`);
    const doc = parse(html);
    expect(doc.documentElement.getAttribute('data-quorvelle-document')).toBe('7');
    expect(doc.querySelectorAll('body > quorvelle-card')).toHaveLength(1);
    expect(doc.body.children).toHaveLength(1);
    // Links ask for a new window; the base carries no address.
    expect(doc.querySelector('base')?.getAttribute('target')).toBe('_blank');
    expect(doc.querySelector('base')?.hasAttribute('href')).toBe(false);
  });

  it.each([
    ['light', { dark: false, card: false }, ['color-scheme: light', '--link: #b94e00', 'color: #1d1d1f', 'padding: 2px 0 8px !important;', '#d0d0d5', '#5a5a60']],
    ['dark plain text', { dark: true, card: false }, ['color-scheme: dark', '--link: #f4ac70', 'color: #e8e8ea', 'padding: 2px 0 8px !important;', '#4a4a4f', '#b0b0b5']],
    [
      'dark HTML on the white card',
      { dark: true, card: true },
      ['color-scheme: light', '--link: #b94e00', 'color: #1d1d1f', 'background: #fff !important; border-radius: 10px !important; padding: 16px 18px !important;'],
    ],
  ])('%s', (_, options, expected) => {
    const html = build(options);
    for (const text of expected) expect(html).toContain(text);
  });

  it('gives the body the received body\'s look, escaped into its attribute', () => {
    const html = build({ bodyStyle: 'background-color: #eeeeee; font-family: "Helvetica Neue", Arial;' });
    expect(html).toContain('<body style="background-color: #eeeeee; font-family: &quot;Helvetica Neue&quot;, Arial;"><quorvelle-card style=');
    expect(parse(html).body.style.fontFamily).toBe('"Helvetica Neue", Arial');
    expect(build({ bodyStyle: '' })).toContain('<body><quorvelle-card style=');
  });

  it('gives the body the received body\'s class, id, dir and lang, escaped, before its look', () => {
    const html = build({ bodyAttributes: { lang: 'ar', dir: 'rtl', id: 'top', class: 'body "x" <y>' }, bodyStyle: 'color: red;' });
    expect(html).toContain('<body class="body &quot;x&quot; &lt;y&gt;" id="top" dir="rtl" lang="ar" style="color: red;"><quorvelle-card');
    const body = parse(html).body;
    expect([body.className, body.id, body.dir, body.lang]).toEqual(['body "x" <y>', 'top', 'rtl', 'ar']);
  });

  it('holds every property of the card against the sender\'s rules, the card\'s box over that', () => {
    for (const card of [false, true]) {
      const declarations = cardStyle(card).split(';').map((part) => part.trim()).filter((part) => part !== '');
      expect(declarations[0]).toBe('all: revert !important');
      for (const declaration of declarations) expect(declaration).toMatch(/ !important$/);
      expect(declarations).toEqual(expect.arrayContaining(['display: block !important', 'overflow-x: auto !important', 'max-width: 100% !important']));
    }
  });

  it('keeps the style rules in their order, one per line', () => {
    const style = /<style>\n([\s\S]*)\n<\/style>/.exec(build())?.[1] ?? '';
    const selectors = style.split('\n').map((line) => line.slice(0, line.indexOf(' {')));
    expect(selectors).toEqual([':root', 'html', 'body', '@layer quorvelle-card', 'a', 'img', 'img:where([style*="aspect-ratio"])', 'table', 'pre', '.quorvelle-plain', 'blockquote:where(:not([style], [class]))']);
  });
});

describe('hasRemoteContent', () => {
  it.each([
    ['an image from the web', '<img src="https://example.com/a.png">', true],
    ['a scheme in capitals', '<IMG SRC="HTTP://example.com/a.png">', true],
    ['an unquoted source after other attributes', '<img alt=x width=1 src = http://t.test/p>', true],
    ['a protocol-relative source', '<img src="//tracker.test/p.gif">', true],
    ['a responsive set', '<img srcset="https://example.com/a.png 2x">', true],
    ['a later candidate of a set', '<img srcset="data:image/png;base64,AAAA 1x, https://example.com/b.png 2x">', true],
    ['a video poster', '<video poster="https://example.com/p.jpg"></video>', true],
    ['an SVG image', '<svg><image href="https://example.com/i.png"/></svg>', true],
    ['an SVG image by xlink', '<svg><image xlink:href="//example.com/i.png"/></svg>', true],
    ['a table background', '<td background="https://example.com/bg.png">', true],
    ['CSS', '<div style="background:url(https://example.com/bg.png)">', true],
    ['CSS with quotes', "<style>p{background:url( 'http://example.com/x')}</style>", true],
    ['CSS image-set', '<div style=\'background-image:image-set("https://example.com/a.png" 1x)\'>', true],
    ['an inline part', '<img src="cid:logo@x">', false],
    ['a data image', '<img src="data:image/png;base64,AAAA">', false],
    ['a data set', '<img srcset="data:image/png;base64,AAAA 1x">', false],
    ['a link', '<a href="https://example.com">site</a>', false],
    ['an image-map link', '<map><area href="https://example.com"></map>', false],
    ['plain text', 'no images', false],
  ])('%s', (_, html, expected) => {
    expect(hasRemoteContent(html)).toBe(expected);
  });
});

describe('hasHtml', () => {
  it.each([
    ['', false],
    [' \n\t ', false],
    ['<p>x</p>', true],
  ])('hasHtml(%j)', (html, expected) => {
    expect(hasHtml(html)).toBe(expected);
  });
});
