// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as html from '@/lib/html';
import { createLinkBook } from '@/reader/messageLinks';
import { messageContent, reportUnshownBody } from '@/reader/messageContent';
import { renderPlainText } from '@/reader/plainText';

afterEach(() => vi.restoreAllMocks());

function show(body: { html: string; text: string }) {
  const book = createLinkBook();
  const failures: unknown[] = [];
  const shown = messageContent(body, { inlineParts: new Map(), linkFor: book.linkFor, isOwnLink: book.isOwnLink }, (error) => failures.push(error));
  return { ...shown, failures };
}

describe('what the reader shows of a body', () => {
  it('shows received HTML cleaned, with the look of its body', () => {
    const shown = show({ html: '<body bgcolor="#eee" class="body" id="cookie" dir="rtl"><p>Hello</p><script>x()</script></body>', text: 'Hello' });
    expect(shown).toMatchObject({ html: true, content: '<p>Hello</p>', bodyStyle: 'background-color: #eeeeee;', failures: [] });
    // The id would shadow the document's cookie; it goes.
    expect(shown.bodyAttributes).toEqual({ class: 'body', dir: 'rtl' });
  });

  it('gives a plain-text body none of the attributes of a body it did not show', () => {
    const shown = show({ html: '<body class="body" lang="en">  </body>', text: 'plain' });
    expect([shown.html, shown.bodyAttributes, shown.bodyStyle]).toEqual([false, {}, '']);
  });

  it('shows plain text with its links and quotes', () => {
    const shown = show({ html: ' ', text: '> quoted\nsee https://example.com/a.' });
    expect(shown.html).toBe(false);
    expect(shown.content).toContain('<blockquote>quoted</blockquote>');
    expect(shown.content).toMatch(/<a href="about:blank#quorvelle-link-[0-9a-f]{32}">https:\/\/example\.com\/a<\/a>\./);
  });

  it.each([
    ['the plain-text part', 'the text part', 'the text part'],
    ['the text the markup shows, when there is no plain-text part', '', 'inside the markup'],
  ])('shows %s when the cleaner fails', (_, text, expected) => {
    vi.spyOn(html, 'cleanReceivedHtml').mockImplementationOnce(() => {
      throw new TypeError('e.removeAttributeNode is not a function');
    });
    const shown = show({ html: '<div><b>inside the markup</b></div>', text });
    expect(shown.html).toBe(false);
    expect(shown.content).toContain(expected);
    expect(shown.failures).toHaveLength(1);
  });

  it('shows escaped text without links when even the text cannot be linked', () => {
    vi.spyOn(html, 'cleanReceivedHtml').mockImplementation(() => {
      throw new Error('broken');
    });
    vi.spyOn(html, 'linkWebAddresses').mockImplementation(() => {
      throw new Error('broken too');
    });
    const shown = show({ html: '<p>x</p>', text: '<b>not markup</b> https://example.com' });
    expect(shown.content).toBe('<div class="quorvelle-plain">&lt;b&gt;not markup&lt;/b&gt; https://example.com</div>');
    expect(shown.failures).toHaveLength(2);
  });

  it('gives HTML that shows nothing way to a plain-text part that says something', () => {
    expect(show({ html: '<style>p{}</style><script>x()</script>', text: 'the text part' })).toMatchObject({ html: false, failures: [] });
    expect(show({ html: '<style>p{}</style>', text: '' })).toMatchObject({ html: true, content: '<style>p{}</style>' });
  });
});

describe('the plain-text road', () => {
  // What a document makes of content: its markup as the frame's parser reads it, each inert link named by its order.
  function parsed(content: string): string {
    const doc = new DOMParser().parseFromString(`<!doctype html><body>${content}`, 'text/html');
    let n = 0;
    for (const link of doc.querySelectorAll('a[href]')) link.setAttribute('href', `link-${(n += 1)}`);
    return doc.body.innerHTML;
  }

  it.each([
    ['markup', '<script>alert(1)</script><img src=x onerror=alert(2)>'],
    ['an address that tries to leave its attribute', 'see https://example.com/a"onmouseover="alert(1)&b=<c>'],
    ['quotes, entities and odd characters', "> one & two's \"three\" &amp; \u0000 \r\n>> deeper\n>\n\tend"],
    ['a script address, never linked', 'javascript:alert(1) and http://example.com/x?y=1&z=2.'],
  ])('shows %s as the HTML cleaner would, without calling it', (_name, text) => {
    const book = createLinkBook();
    const options = { inlineParts: new Map<string, string>(), linkFor: book.linkFor, isOwnLink: book.isOwnLink };
    const cleaner = vi.spyOn(html, 'cleanReceivedHtml');
    const shown = messageContent({ html: '', text }, options, () => {});
    expect(cleaner).not.toHaveBeenCalled();
    cleaner.mockRestore();
    const reference = html.cleanReceivedHtml(renderPlainText(text, book.linkFor), options).content;
    expect(parsed(shown.content)).toBe(parsed(reference));
    // Every link is the book's inert address, none the received one.
    const doc = new DOMParser().parseFromString(shown.content, 'text/html');
    for (const link of doc.querySelectorAll('a[href]')) expect(book.isOwnLink(link.getAttribute('href')!)).toBe(true);
    expect(doc.querySelector('script, img, [onerror], [onmouseover]')).toBeNull();
  });
});

describe('reporting a body shown as text', () => {
  it('logs once per message, however often its document is rebuilt', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    reportUnshownBody('m-report-1', new Error('a'));
    reportUnshownBody('m-report-1', new Error('b'));
    reportUnshownBody('m-report-2', new Error('c'));
    expect(warn).toHaveBeenCalledTimes(2);
  });
});
