import { isSafeLink } from './links';

// Formatting a letter may carry; everything else is unwrapped to its content.
const KEPT = new Set([
  'A', 'B', 'STRONG', 'I', 'EM', 'U', 'S', 'BR', 'P', 'DIV', 'UL', 'OL', 'LI', 'BLOCKQUOTE', 'IMG', 'SPAN',
  'H1', 'H2', 'H3', 'PRE', 'CODE', 'HR', 'TABLE', 'TBODY', 'THEAD', 'TFOOT', 'TR', 'TD', 'TH',
]);

// Active content, foreign markup and form controls go with everything inside them.
const DROPPED = new Set([
  'SCRIPT', 'STYLE', 'IFRAME', 'OBJECT', 'EMBED', 'SVG', 'MATH', 'TEMPLATE', 'LINK', 'META', 'BASE',
  'INPUT', 'BUTTON', 'TEXTAREA', 'SELECT',
]);

const IMAGE_SOURCE = /^(https?:\/\/|cid:|data:image\/(?:png|jpe?g|gif|webp|avif|bmp);base64,)/i;
/** Whether an image source is one a letter may carry (web, cid and raster data addresses). */
export function isAllowedImageSource(src: string): boolean {
  return IMAGE_SOURCE.test(src);
}

const HTML_NAMESPACE = 'http://www.w3.org/1999/xhtml';

/**
 * Kept elements deeper than this are unwrapped into their ancestor at this
 * depth, so a hostile nesting costs neither stack nor a deep tree to serialise.
 */
export const MAX_SANITIZED_DEPTH = 256;

const TEXT_NODE = 3;
const ELEMENT_NODE = 1;
const COMMENT_NODE = 8;

function keptAttributes(tag: string, element: Element): [string, string][] {
  if (tag === 'A') {
    const href = element.getAttribute('href');
    return href !== null && isSafeLink(href) ? [['href', href]] : [];
  }
  if (tag === 'IMG') {
    const kept: [string, string][] = [];
    const src = element.getAttribute('src');
    if (src !== null && IMAGE_SOURCE.test(src)) kept.push(['src', src]);
    const alt = element.getAttribute('alt');
    if (alt !== null) kept.push(['alt', alt]);
    return kept;
  }
  return [];
}

interface Pending {
  node: Node;
  /** The rebuilt element that receives the node's cleaned copy. */
  into: Element;
  depth: number;
}

/**
 * HTML cleaned to the letter allow-list. The text is parsed in an inert
 * document (nothing loads, nothing runs) and a new tree is built from only
 * what the list allows, rather than pruning the parsed one: nothing the parser
 * made (namespaces, template contents, attributes) is carried over unchecked.
 * The walk uses its own stack, so any nesting is safe.
 */
export function sanitizeHtml(html: string): string {
  const parsed = new DOMParser().parseFromString(html, 'text/html');
  const clean = parsed.implementation.createHTMLDocument('');
  const root = clean.body;
  const stack: Pending[] = [];
  const preformatted: Element[] = [];
  const pushChildren = (node: Node, into: Element, depth: number) => {
    for (let child = node.lastChild; child !== null; child = child.previousSibling) stack.push({ node: child, into, depth });
  };
  pushChildren(parsed.body, root, 0);

  while (stack.length > 0) {
    const { node, into, depth } = stack.pop() as Pending;
    if (node.nodeType === TEXT_NODE) {
      into.appendChild(clean.createTextNode(node.nodeValue ?? ''));
      continue;
    }
    if (node.nodeType === COMMENT_NODE) {
      into.appendChild(clean.createComment(node.nodeValue ?? ''));
      continue;
    }
    if (node.nodeType !== ELEMENT_NODE) continue;
    const element = node as Element;
    const tag = element.tagName.toUpperCase();
    // Only HTML elements outside SVG and MathML reach here from the parser;
    // anything else is foreign markup and goes like SVG does.
    if (DROPPED.has(tag) || element.namespaceURI !== HTML_NAMESPACE) continue;
    if (!KEPT.has(tag) || depth >= MAX_SANITIZED_DEPTH) {
      pushChildren(element, into, depth);
      continue;
    }
    const copy = clean.createElement(tag.toLowerCase());
    for (const [name, value] of keptAttributes(tag, element)) copy.setAttribute(name, value);
    into.appendChild(copy);
    pushChildren(element, copy, depth + 1);
    if (tag === 'PRE') preformatted.push(copy);
  }
  // The parser drops a line feed right after <pre> and the serialiser does not
  // write one back, so a leading empty line would be lost at every round.
  for (const pre of preformatted) {
    const first = pre.firstChild;
    if (first !== null && first.nodeType === TEXT_NODE && (first.nodeValue ?? '').startsWith('\n')) {
      first.nodeValue = `\n${first.nodeValue ?? ''}`;
    }
  }
  return root.innerHTML;
}
