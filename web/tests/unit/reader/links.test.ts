import { describe, expect, it, vi } from 'vitest';
import { linkToOpen, routeLinkClicks } from '@/reader/frameLinks';
import { createLinkBook, isRelativeAddress } from '@/reader/messageLinks';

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

describe('isRelativeAddress', () => {
  it.each([
    ['www.example.com', true],
    ['/path', true],
    ['#top', true],
    ['', true],
    ['page.html?a=b:c', true],
    ['https://example.com', false],
    ['mailto:a@b.test', false],
    ['javascript:alert(1)', false],
    ['java\nscript:alert(1)', false],
    ['\u0000 javascript:alert(1)', false],
    ['\t\u0001 cid:x', false],
  ])('%j: %s', (address, relative) => {
    expect(isRelativeAddress(address)).toBe(relative);
  });
});

describe('a link book', () => {
  it('gives a relative address an inert link of its own that opens nothing, and a script address none', () => {
    const book = createLinkBook();
    const relative = book.linkFor('www.example.com')!;
    const web = book.linkFor('https://example.com/')!;
    expect([book.isOwnLink(relative), book.addressOf(relative)]).toEqual([true, null]);
    expect(book.addressOf(web)).toBe('https://example.com/');
    expect(relative).not.toBe(web);
    expect(book.linkFor('javascript:alert(1)')).toBeNull();
  });
});

describe('routeLinkClicks', () => {
  const book = createLinkBook();
  const href = (address: string) => book.linkFor(address) ?? '';

  function setUp() {
    document.body.innerHTML = `
      <a id="a" href="${href('https://a.test/')}"><span id="inner">x</span></a>
      <a id="dead" href="javascript:void 0">dead</a>
      <a id="relative" href="${href('www.example.com')}">relative</a>
      <map name="m"><area id="area" href="${href('mailto:b@b.test')}" shape="rect" coords="0,0,1,1"></map>
      <div id="host"></div>
      <p id="p">text</p>`;
    const root = document.getElementById('host')!.attachShadow({ mode: 'open' });
    root.innerHTML = `<a id="shadowed" href="${href('https://shadow.test/')}"><b id="deep">in a shadow root</b></a>`;
    const open = vi.fn();
    const stop = routeLinkClicks(document, book.addressOf, open);
    return { open, stop, root };
  }

  function fire(target: Element, type: 'click' | 'auxclick', button: number): MouseEvent {
    const event = new MouseEvent(type, { bubbles: true, composed: true, cancelable: true, button });
    target.dispatchEvent(event);
    return event;
  }

  it.each([
    ['a link', 'a', 'click', 0, 'https://a.test/'],
    ['an element inside a link', 'inner', 'click', 0, 'https://a.test/'],
    ['an image-map area', 'area', 'click', 0, 'mailto:b@b.test'],
    ['a middle click', 'a', 'auxclick', 1, 'https://a.test/'],
    ['a right click', 'a', 'auxclick', 2, null],
    ['a link without a routed address', 'dead', 'click', 0, null],
    ['a relative link', 'relative', 'click', 0, null],
  ] as const)('%s', (_, id, type, button, expected) => {
    const { open, stop } = setUp();
    const event = fire(document.getElementById(id)!, type, button);
    stop();
    expect(event.defaultPrevented).toBe(true);
    expect(open.mock.calls).toEqual(expected === null ? [] : [[expected]]);
  });

  it('finds a link inside a shadow root by the composed path, not the retargeted target', () => {
    const { open, stop, root } = setUp();
    const event = fire(root.getElementById('deep')!, 'click', 0);
    stop();
    expect(event.defaultPrevented).toBe(true);
    expect(open.mock.calls).toEqual([['https://shadow.test/']]);
  });

  it('leaves clicks outside links alone and stops when told', () => {
    const { open, stop } = setUp();
    expect(fire(document.getElementById('p')!, 'click', 0).defaultPrevented).toBe(false);
    stop();
    fire(document.getElementById('a')!, 'click', 0);
    expect(open).not.toHaveBeenCalled();
  });
});
