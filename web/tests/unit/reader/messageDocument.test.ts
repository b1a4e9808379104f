import { describe, expect, it } from 'vitest';
import {
  buildMessageDocument,
  contentSecurityPolicy,
  hasHtml,
  hasRemoteContent,
  removeHeadElements,
  resolveInlineParts,
} from '@/composables/reader/messageDocument';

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
  it('lays the document out in order: doctype, revision, charset, policy, link target, style, the card', () => {
    const html = build({ revision: 7 });
    expect(html.startsWith('<!doctype html><html data-quorvelle-document="7"><head><meta charset="utf-8"><meta http-equiv="Content-Security-Policy"')).toBe(true);
    expect(html).toContain(`content="${STRICT}"><base target="_blank">\n<style>\n:root {`);
    expect(html).toContain('}\n</style></head><body><div class="card"><p>Hi</p></div></body></html>');
    const doc = parse(html);
    expect(doc.documentElement.getAttribute('data-quorvelle-document')).toBe('7');
    expect(doc.querySelectorAll('body > div.card')).toHaveLength(1);
    // Links ask for a new window; the base carries no address.
    expect(doc.querySelector('base')?.getAttribute('target')).toBe('_blank');
    expect(doc.querySelector('base')?.hasAttribute('href')).toBe(false);
  });

  it.each([
    ['light', { dark: false, card: false }, ['color-scheme: light', '--link: #b94e00', 'color: #1d1d1f', 'padding: 2px 0 8px', '#d0d0d5', '#5a5a60']],
    ['dark plain text', { dark: true, card: false }, ['color-scheme: dark', '--link: #f4ac70', 'color: #e8e8ea', 'padding: 2px 0 8px', '#4a4a4f', '#b0b0b5']],
    [
      'dark HTML on the white card',
      { dark: true, card: true },
      ['color-scheme: light', '--link: #b94e00', 'color: #1d1d1f', 'background: #fff; border-radius: 10px; padding: 16px 18px;'],
    ],
  ])('%s', (_, options, expected) => {
    const html = build(options);
    for (const text of expected) expect(html).toContain(text);
  });

  it('keeps the style rules in their order, one per line', () => {
    const style = /<style>\n([\s\S]*)\n<\/style>/.exec(build())?.[1] ?? '';
    const selectors = style.split('\n').map((line) => line.slice(0, line.indexOf(' {')));
    expect(selectors).toEqual([':root', 'html', 'body', '.card', 'a', 'img', 'table', 'pre', '.plain', 'blockquote']);
  });
});

describe('removeHeadElements', () => {
  it.each([
    ['a refresh', '<meta http-equiv="refresh" content="0;url=https://evil.test/">text', 'text'],
    ['a prefetch', '<p>a</p><link rel="prefetch" href="https://evil.test/x"><p>b</p>', '<p>a</p><p>b</p>'],
    ['upper case and a slash for a space', '<META/http-equiv=refresh content=0;url=//evil.test>x', 'x'],
    ['a tag split around another', '<me<meta>ta http-equiv=refresh content=0>x', 'x'],
    ['a link split around a meta', '<li<meta>nk rel=preconnect href=//evil.test>x', 'x'],
    ['a tag without its end', 'x<link rel=dns-prefetch href=//evil.test', 'x'],
    ['a tag in SVG', '<svg><link rel=preload href=https://evil.test/a></svg>', '<svg></svg>'],
  ])('removes %s', (_, html, expected) => {
    expect(removeHeadElements(html)).toBe(expected);
  });

  it.each([
    ['other elements', '<p class="x">a <b>b</b></p><img src="cid:x">'],
    ['words that only begin like the tags', '<metadata>m</metadata><linkage>l</linkage><p>meta link</p>'],
  ])('keeps %s as received', (_, html) => {
    expect(removeHeadElements(html)).toBe(html);
  });

  it('leaves no meta or link element for the parser to find', () => {
    const hostile = '<meta charset=x><<meta>meta http-equiv=refresh content=0><link\trel=prefetch href=x><LINK\nhref=y>';
    const doc = parse(`<div>${removeHeadElements(hostile)}</div>`);
    expect(doc.querySelectorAll('meta, link')).toHaveLength(0);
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

describe('hasHtml and resolveInlineParts', () => {
  it.each([
    ['', false],
    [' \n\t ', false],
    ['<p>x</p>', true],
  ])('hasHtml(%j)', (html, expected) => {
    expect(hasHtml(html)).toBe(expected);
  });

  it('replaces every reference of each part, case-sensitively, and leaves unknown ones', () => {
    const parts = new Map([['logo@x', 'blob:app/1']]);
    expect(resolveInlineParts('<img src="cid:logo@x"><img src="cid:logo@x"><img src="CID:logo@x"><img src="cid:other">', parts)).toBe(
      '<img src="blob:app/1"><img src="blob:app/1"><img src="CID:logo@x"><img src="cid:other">',
    );
  });
});
