// @vitest-environment jsdom
// A message put into the live document must give the very tree a new document
// of its own would, and must never move into a document of another policy.
import { describe, expect, it } from 'vitest';
import { replaceDocumentContent } from '@/reader/documentSwap';
import { buildMessageDocument, type DocumentOptions } from '@/reader/messageDocument';

const base: DocumentOptions = { content: '<p>first</p>', revision: 1, remoteImages: false, dark: false, card: false };

/** A document as the frame's navigation would make it from the built text. */
function documentOf(options: DocumentOptions): Document {
  return new DOMParser().parseFromString(buildMessageDocument(options), 'text/html');
}

describe('replaceDocumentContent', () => {
  it.each<[string, Partial<DocumentOptions>]>([
    ['a letter with its own style sheet and tables', { content: '<style>p { color: red }</style><table><tr><td>cell</td></tr></table><p>text</p>' }],
    ['plain text', { content: '<div class="quorvelle-plain">line one\nline two</div>' }],
    ['the body style the sender gave', { bodyStyle: 'background: #fafafa; color: "navy"' }],
    ['the dark theme with a card', { dark: true, card: true }],
    ['the dark theme without a card', { dark: true }],
    ['stray markup the body parser drops', { content: '<tr><td>loose</td></tr><frameset><p>after</p>' }],
    ['an inline picture', { content: '<img src="blob:test/1" alt="logo" style="aspect-ratio: 2 / 1">' }],
    ['the received body\'s attributes', { bodyAttributes: { class: 'body', dir: 'rtl' }, bodyStyle: 'color: red;' }],
  ])('gives the tree a new document would: %s', (_, change) => {
    const next: DocumentOptions = { ...base, revision: 2, ...change };
    const live = documentOf(base);
    expect(replaceDocumentContent(live, next)).toBe(true);
    expect(live.documentElement.outerHTML).toBe(documentOf(next).documentElement.outerHTML);
  });

  it.each<[string, Partial<DocumentOptions>]>([
    ['none', {}],
    ['others', { bodyAttributes: { lang: 'en' } }],
    ['the same ones with another look', { bodyAttributes: { class: 'body', id: 'top', dir: 'rtl' }, bodyStyle: 'color: blue;' }],
  ])('leaves none of the last body\'s attributes behind: %s', (_, change) => {
    const live = documentOf({ ...base, bodyAttributes: { class: 'body', id: 'top', dir: 'rtl' }, bodyStyle: 'color: red;' });
    const next: DocumentOptions = { ...base, revision: 2, ...change };
    expect(replaceDocumentContent(live, next)).toBe(true);
    expect(live.documentElement.outerHTML).toBe(documentOf(next).documentElement.outerHTML);
  });

  it('keeps the head it was parsed with, so no second policy is ever added', () => {
    const live = documentOf(base);
    const policy = live.head.querySelector('meta[http-equiv="Content-Security-Policy"]');
    for (let revision = 2; revision < 6; revision += 1) replaceDocumentContent(live, { ...base, revision, dark: revision % 2 === 0 });
    expect(live.head.querySelector('meta[http-equiv="Content-Security-Policy"]')).toBe(policy);
    expect(live.head.querySelectorAll('meta[http-equiv="Content-Security-Policy"]')).toHaveLength(1);
  });

  it.each<[string, (doc: Document) => void, Partial<DocumentOptions>]>([
    ['remote images allowed where the document refuses them', () => {}, { remoteImages: true }],
    ['remote images refused where the document allows them', (doc) => doc.head.querySelector('meta[http-equiv]')!.setAttribute('content', 'img-src *'), {}],
    ['a document that is not a message document', (doc) => doc.documentElement.removeAttribute('data-quorvelle-document'), {}],
    ['a document without the reader style sheet', (doc) => doc.head.querySelector('style')!.remove(), {}],
  ])('refuses and leaves the document as it was: %s', (_, spoil, change) => {
    const live = documentOf(base);
    spoil(live);
    const before = live.documentElement.outerHTML;
    expect(replaceDocumentContent(live, { ...base, revision: 2, content: '<p>second</p>', ...change })).toBe(false);
    expect(live.documentElement.outerHTML).toBe(before);
  });
});
