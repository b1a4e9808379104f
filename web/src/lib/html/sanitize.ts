// HTML cleaned to what a letter may carry: everything that enters the editor
// and every body that is saved or sent. The text is parsed in an inert
// document (nothing loads, nothing runs) and DOMPurify walks the tree with the
// letter's allow-list; it reads nodes through the platform's own accessors, so
// no named control can hide an attribute from it, and it takes out markup that
// would parse into something else a second time.
import DOMPurify, { type Config, type DOMPurify as Purifier } from 'dompurify';
import {
  bodyOf,
  createTextNode,
  elementsByTagName,
  ELEMENT_NODE,
  firstChild,
  getAttribute,
  innerHTML,
  isClobberedForm,
  localName,
  namespaceURI,
  nextSibling,
  nodeType,
  ownerDocument,
  parentNode,
  removeAttribute,
  replaceChild,
  setAttribute,
  textContent,
  TEXT_NODE,
  unwrap,
  HTML_NAMESPACE,
} from './dom';
import { isSafeLink } from './links';

// Formatting a letter may carry; everything else is unwrapped to its content.
const KEPT = [
  'A', 'B', 'STRONG', 'I', 'EM', 'U', 'S', 'BR', 'P', 'DIV', 'UL', 'OL', 'LI', 'BLOCKQUOTE', 'IMG', 'SPAN',
  'H1', 'H2', 'H3', 'PRE', 'CODE', 'HR', 'TABLE', 'TBODY', 'THEAD', 'TFOOT', 'TR', 'TD', 'TH',
];

// Active content, foreign markup and form controls go with everything inside them.
const DROPPED = [
  'SCRIPT', 'STYLE', 'IFRAME', 'OBJECT', 'EMBED', 'SVG', 'MATH', 'TEMPLATE', 'LINK', 'META', 'BASE',
  'INPUT', 'BUTTON', 'TEXTAREA', 'SELECT',
];

// Elements whose content the parser keeps as raw text. Unwrapped like any
// other, their text takes their place (and is written out escaped); DOMPurify
// on its own would drop one whose text looks like markup.
const RAW_TEXT = new Set(['xmp', 'noembed', 'noframes', 'plaintext']);

const IMAGE_SOURCE = /^(https?:\/\/|cid:|data:image\/(?:png|jpe?g|gif|webp|avif|bmp);base64,)/i;
/** Whether an image source is one a letter may carry (web, cid and raster data addresses). */
export function isAllowedImageSource(src: string): boolean {
  return IMAGE_SOURCE.test(src);
}

/**
 * Kept elements deeper than this are unwrapped into their ancestor at this
 * depth, so a hostile nesting costs neither stack nor a deep tree to serialise.
 */
export const MAX_SANITIZED_DEPTH = 256;

const CONFIG: Config & { RETURN_DOM: true } = {
  ALLOWED_TAGS: [...KEPT.map((tag) => tag.toLowerCase()), '#comment'],
  ALLOWED_ATTR: ['href', 'src', 'alt'],
  FORBID_CONTENTS: DROPPED.map((tag) => tag.toLowerCase()),
  ALLOW_ARIA_ATTR: false,
  ALLOW_DATA_ATTR: false,
  RETURN_DOM: true,
};

/** Whether a kept attribute survives, judged on its value as written (DOMPurify hands hooks a trimmed one). */
function keeps(tag: string, name: string, value: string | null): boolean {
  if (value === null) return false;
  if (tag === 'a') return name === 'href' && isSafeLink(value);
  if (tag === 'img') return (name === 'src' && IMAGE_SOURCE.test(value)) || name === 'alt';
  return false;
}

let purifier: Purifier | null = null;

function letterPurifier(): Purifier {
  if (purifier !== null) return purifier;
  const instance = DOMPurify(window);
  instance.addHook('beforeSanitizeElements', (node) => {
    const parent = parentNode(node);
    if (parent === null || nodeType(node) !== ELEMENT_NODE) return;
    // A form whose controls shadow its own properties would hide its
    // attributes from the cleaner; a letter keeps no form, so it is unwrapped
    // here, before DOMPurify reads it, and its content is cleaned as any other.
    if (isClobberedForm(node)) {
      unwrap(node);
      return;
    }
    if (namespaceURI(node) !== HTML_NAMESPACE) return;
    const name = localName(node);
    const doc = ownerDocument(node);
    if (RAW_TEXT.has(name) && doc !== null) {
      replaceChild(parent, createTextNode(doc, textContent(node) ?? ''), node);
    } else if (name === 'noscript') {
      // Parsed without scripting, its content is markup and is cleaned as such.
      unwrap(node);
    }
  });
  instance.addHook('uponSanitizeAttribute', (node, event) => {
    const written = getAttribute(node, event.attrName);
    event.keepAttr = keeps(localName(node), event.attrName, written);
    if (event.keepAttr && written !== null) event.attrValue = written;
  });
  // An image's attributes are written source first, as the letter's other code writes them.
  instance.addHook('afterSanitizeAttributes', (node) => {
    if (localName(node) !== 'img') return;
    const alt = getAttribute(node, 'alt');
    if (alt === null) return;
    removeAttribute(node, 'alt');
    setAttribute(node, 'alt', alt);
  });
  purifier = instance;
  return instance;
}

function flattenDeepNesting(root: Node): void {
  const tooDeep: Node[] = [];
  const stack: { node: Node; depth: number }[] = [];
  for (let child = firstChild(root); child !== null; child = nextSibling(child)) stack.push({ node: child, depth: 0 });
  while (stack.length > 0) {
    const { node, depth } = stack.pop() as { node: Node; depth: number };
    if (nodeType(node) !== ELEMENT_NODE) continue;
    if (depth >= MAX_SANITIZED_DEPTH) tooDeep.push(node);
    for (let child = firstChild(node); child !== null; child = nextSibling(child)) stack.push({ node: child, depth: depth + 1 });
  }
  for (const node of tooDeep) unwrap(node);
}

// The parser drops a line feed right after <pre> and the serialiser does not
// write one back, so a leading empty line would be lost at every round.
function keepLeadingLineFeeds(root: Element): void {
  for (const pre of Array.from(elementsByTagName(root, 'pre'))) {
    const first = firstChild(pre);
    if (first !== null && nodeType(first) === TEXT_NODE && (first.nodeValue ?? '').startsWith('\n')) first.nodeValue = `\n${first.nodeValue ?? ''}`;
  }
}

/** HTML cleaned to the letter allow-list (the body of the cleaned document). */
export function sanitizeHtml(html: string): string {
  const parsed = new DOMParser().parseFromString(html, 'text/html');
  // What would land in the document head, such as a title or a head style, is not part of the letter.
  const body = bodyOf(parsed);
  if (body === null) return '';
  const clean = letterPurifier().sanitize(body, CONFIG);
  if (clean === null) return '';
  flattenDeepNesting(clean);
  keepLeadingLineFeeds(clean);
  return innerHTML(clean);
}
