// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { cleanReceivedHtml } from '@/lib/html';
import { cleanedBody, withPictures } from '@/reader/cleanedBodies';
import { createLinkBook } from '@/reader/messageLinks';
import type { MessageContent } from '@/reader/messageContent';

const body = { html: '', text: '' };

function parsed(html: string): Node {
  return new DOMParser().parseFromString(html, 'text/html').body;
}

function content(text: string, waitsForPictures = false): MessageContent {
  return { content: text, bodyStyle: '', bodyAttributes: {}, html: true, waitsForPictures };
}

describe('a cleaned body filled with its pictures', () => {
  const urls = new Map([['logo@x', 'blob:app://quorvelle/1'], ['a"b&c', 'blob:app://quorvelle/2']]);
  const options = (parts: ReadonlyMap<string, string>, pending: ReadonlySet<string>) => {
    const book = createLinkBook();
    return { inlineParts: parts, pendingParts: pending, linkFor: book.linkFor, isOwnLink: book.isOwnLink };
  };

  it.each([
    ['an image', '<p><img src="cid:logo@x" alt="Logo"></p>'],
    ['a content id that needs escaping', '<img src="cid:a&quot;b&amp;c">'],
    ['a table background', '<table background="cid:logo@x"><tr><td>x</td></tr></table>'],
    ['a video poster', '<video poster="cid:logo@x"></video>'],
  ])('comes out as the cleaner makes it with the pictures at hand: %s', (_, html) => {
    const marked = cleanReceivedHtml(html, options(new Map(), new Set(urls.keys())));
    expect(marked.waitsForPictures).toBe(false);
    const direct = cleanReceivedHtml(html, options(urls, new Set())).content;
    // The same tree; the attributes' order may differ.
    expect(parsed(withPictures(marked.content, urls)).isEqualNode(parsed(direct))).toBe(true);
    expect(direct).toContain('blob:app://quorvelle/');
  });

  it('keeps the mark of a picture still on its way', () => {
    const marked = cleanReceivedHtml('<img src="cid:logo@x"><img src="cid:late@x">', options(new Map(), new Set(['logo@x', 'late@x'])));
    const filled = withPictures(marked.content, new Map([['logo@x', 'blob:app://quorvelle/1']]));
    expect(filled).toContain('src="blob:app://quorvelle/1"');
    expect(filled).toContain('data-quorvelle-src="late@x"');
  });
});

describe('what the cleaner made of a body', () => {
  it('is made once per body and variant', () => {
    const clean = vi.fn(() => content('<p>x</p>'));
    const held = { ...body };
    const first = cleanedBody(held, 'local', clean);
    expect(cleanedBody(held, 'local', clean)).toBe(first);
    expect(cleanedBody(held, 'remote', clean)).not.toBe(first);
    expect(cleanedBody({ ...body }, 'local', clean)).not.toBe(first);
    expect(clean).toHaveBeenCalledTimes(3);
  });

  it('keeps the link book its links were made with', () => {
    const held = { ...body };
    const first = cleanedBody(held, 'local', (links) => content(`<a href="${links.linkFor('https://example.com/')}">x</a>`));
    const again = cleanedBody(held, 'local', () => content('never made'));
    expect(again.content.content).toBe(first.content.content);
    expect(again.links.isOwnLink(first.content.content.split('"')[1]!)).toBe(true);
  });

  it.each([
    ['a body that waits for a picture no mark can hold', { ...body }, true],
    ['no body', undefined, false],
  ])('is made anew each time for %s', (_, held, waits) => {
    const clean = vi.fn(() => content('<p>x</p>', waits));
    cleanedBody(held, 'local', clean);
    cleanedBody(held, 'local', clean);
    expect(clean).toHaveBeenCalledTimes(2);
  });
});
