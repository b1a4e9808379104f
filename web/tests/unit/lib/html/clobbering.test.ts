// @vitest-environment jsdom
// Markup that shadows what the cleaners read, against both cleaners, with
// named parts exposed as a browser exposes them: every message still shows,
// and no event handler survives.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sanitizeHtml } from '@/lib/html';
import { createLinkBook } from '@/reader/messageLinks';
import { messageContent } from '@/reader/messageContent';
import { clobberingCases, ONLY_A_CLOBBERED_FORM } from '../../../corpora/clobbering';
import { exposeNamedProperties } from './namedProperties';

let undo: () => void;
beforeAll(() => {
  undo = exposeNamedProperties();
});
afterAll(() => undo());

function shown(html: string) {
  const book = createLinkBook();
  const failures: unknown[] = [];
  const content = messageContent({ html, text: '' }, { inlineParts: new Map(), linkFor: book.linkFor, isOwnLink: book.isOwnLink }, (error) =>
    failures.push(error),
  );
  return { content, failures };
}

/** Every attribute of the tree that would run script, template contents included. */
function handlers(html: string): string[] {
  const found: string[] = [];
  const visit = (root: ParentNode) => {
    for (const element of Array.from(root.querySelectorAll('*'))) {
      for (const attribute of Array.from(element.attributes)) {
        if (/^on/i.test(attribute.name) || /javascript:/i.test(attribute.value)) found.push(`${element.localName}[${attribute.name}]`);
      }
      if (element instanceof HTMLTemplateElement) visit(element.content);
    }
  };
  visit(new DOMParser().parseFromString(`<!doctype html><body>${html}`, 'text/html').body);
  return found;
}

describe('the named parts are exposed in this environment', () => {
  it('as they are in a browser', () => {
    const form = new DOMParser().parseFromString('<form><input name="attributes"></form>', 'text/html').querySelector('form')!;
    expect((form.attributes as unknown as Element).localName).toBe('input');
  });
});

describe.each(clobberingCases())('$name', ({ html, shown: line, held }) => {
  it('the reader shows the message, what the attack held, and no handler', () => {
    const { content, failures } = shown(html);
    for (const text of [line, ...held]) expect(content.content).toContain(text);
    expect(content.html).toBe(true);
    expect(failures).toEqual([]);
    expect(handlers(content.content)).toEqual([]);
  });

  it('the letter cleaner keeps the text, what the attack held, and no handler', () => {
    const clean = sanitizeHtml(html);
    for (const text of [line, ...held]) expect(clean).toContain(text);
    expect(handlers(clean)).toEqual([]);
  });
});

describe('a body that is nothing but a clobbered form', () => {
  it('is shown as HTML in a plain box with the form\'s look and content, and nothing fails', () => {
    const { content, failures } = shown(ONLY_A_CLOBBERED_FORM.html);
    expect(failures).toEqual([]);
    expect(content.html).toBe(true);
    const doc = new DOMParser().parseFromString(`<!doctype html><body>${content.content}`, 'text/html');
    expect(doc.querySelector('form')).toBeNull();
    const box = doc.body.firstElementChild as HTMLElement;
    expect(box.localName).toBe('div');
    expect(box.style.color).toBe('rgb(1, 2, 3)');
    expect(box.querySelector('p')?.textContent).toBe(ONLY_A_CLOBBERED_FORM.shown);
    expect(handlers(content.content)).toEqual([]);
  });
});
