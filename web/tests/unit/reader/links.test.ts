import { describe, expect, it } from 'vitest';
import { clickedLink, linkToOpen } from '@/composables/reader/frameLinks';

describe('linkToOpen', () => {
  it.each([
    ['https://example.com', 'https://example.com'],
    ['HTTPS://EXAMPLE.COM/A', 'HTTPS://EXAMPLE.COM/A'],
    ['http://example.com', 'http://example.com'],
    ['mailto:bob@example.com', 'mailto:bob@example.com'],
    ['tel:+100', 'tel:+100'],
    ['quorvelle://compose', 'quorvelle://compose'],
    ['javascript:alert(1)', null],
    ['JaVaScRiPt:alert(1)', null],
    ['data:text/html,<script>alert(1)</script>', null],
    ['file:///etc/passwd', null],
    ['/mail/inbox', null],
    ['#top', null],
    ['', null],
    [' https://example.com', null],
  ])('%j', (href, expected) => {
    expect(linkToOpen(href)).toBe(expected);
  });
});

describe('clickedLink', () => {
  document.body.innerHTML = `
    <a id="a" href="https://a.test"><span id="inner">x</span></a>
    <map name="m"><area id="area" href="https://b.test" shape="rect" coords="0,0,1,1"></map>
    <p id="p">text</p>`;

  it.each([
    ['a link', 'a', 'a'],
    ['an element inside a link', 'inner', 'a'],
    ['an image-map area', 'area', 'area'],
    ['text outside links', 'p', null],
  ])('%s', (_, targetId, expected) => {
    expect(clickedLink(document.getElementById(targetId))?.id ?? null).toBe(expected);
  });

  it('takes a text node by its parent', () => {
    const text = document.getElementById('inner')?.firstChild ?? null;
    expect(clickedLink(text)?.id).toBe('a');
  });
});
