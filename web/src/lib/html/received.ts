// Received HTML made safe to show: parsed into an inert document, cleaned as a
// tree and written out again. Nothing is matched as text, so no encoding,
// letter case, namespace or nesting hides an element from the rules. What the
// cleaned text parses into is checked once more, the way the frame will parse
// it, so that markup which reads differently the second time cannot bring
// anything back.
import { escapeHtml } from './escape';

/** How received links and inline parts are turned into what the document may hold. */
export interface ReceivedOptions {
  /** Content id (as in `cid:`) → object URL of that downloaded inline image. */
  inlineParts: ReadonlyMap<string, string>;
  /**
   * The address a received link's `href` becomes, or null for a link that
   * leads nowhere. Never the received address itself: what the engine sees
   * in `href` it may resolve, prefetch or follow on its own.
   */
  linkFor(address: string): string | null;
  /** Whether an `href` is one `linkFor` made (left alone when the text is checked again). */
  isOwnLink(href: string): boolean;
}

// Elements that fetch, navigate, refresh or nest a document of their own go
// with all they hold. Nested frames are dropped rather than cleaned: a frame's
// `srcdoc` is a document of its own that escapes every rule of this one.
const DROPPED = new Set([
  'script',
  'link',
  'meta',
  'base',
  'iframe',
  'frame',
  'frameset',
  'object',
  'embed',
  'applet',
  'param',
  'portal',
  'fencedframe',
]);

// Attributes that make the engine fetch, ping or navigate outside an image
// position, or that would impersonate the document's own markers.
const DROPPED_ATTRIBUTES = new Set([
  'srcdoc',
  'ping',
  'target',
  'download',
  'action',
  'formaction',
  'attributionsrc',
  'dynsrc',
  'lowsrc',
  'manifest',
  'codebase',
  'archive',
]);

const XLINK = 'http://www.w3.org/1999/xlink';
const ELEMENT_NODE = 1;

/** Raster image types whose bytes may be shown through an object URL; SVG could run script if opened. */
export const INLINE_IMAGE_TYPE = /^image\/(?:png|jpe?g|gif|webp|avif|bmp|x-icon|vnd\.microsoft\.icon)$/i;

// URL parsers skip leading blanks and control characters and read either
// slash as a separator, so all of these name another host.
// eslint-disable-next-line no-control-regex -- control characters are what it strips
const LEADING_NOISE = /^[\u0000-\u0020]+/;
const PROTOCOL_RELATIVE = /^[\\/]{2}/;
const CID = /^cid:/i;

function decoded(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/**
 * What an address in an image position becomes: a `cid:` reference the object
 * URL of exactly the part it names (null while that part is not there, so the
 * image asks for nothing); a protocol-relative address the secure web address
 * it means in a browser (the frame's own base would make it a local one).
 */
export function imageAddress(value: string, parts: ReadonlyMap<string, string>): string | null {
  const address = value.replace(LEADING_NOISE, '');
  if (CID.test(address)) {
    const id = address.slice(4).trim();
    return parts.get(id) ?? parts.get(decoded(id)) ?? null;
  }
  if (PROTOCOL_RELATIVE.test(address)) return `https://${address.replace(PROTOCOL_RELATIVE, '')}`;
  return value;
}

// A candidate of a responsive set: its address runs to the next white space.
const CANDIDATE = /(^|,)(\s*)([^\s,][^\s]*)/g;

function imageSet(value: string, parts: ReadonlyMap<string, string>): string {
  return value.replace(CANDIDATE, (_, comma: string, space: string, address: string) => {
    const trailing = address.endsWith(',') ? ',' : '';
    const bare = trailing === '' ? address : address.slice(0, -1);
    // An image that cannot be shown yet is left out of the set rather than asked for.
    const resolved = imageAddress(bare, parts) ?? 'data:,';
    return `${comma}${space}${resolved}${trailing}`;
  });
}

const CSS_URL = /url\(\s*(['"]?)([^'")]*)\1\s*\)/gi;

/** Style text with its `url()` addresses resolved as image addresses. */
export function styleImages(css: string, parts: ReadonlyMap<string, string>): string {
  return css.replace(CSS_URL, (whole, quote: string, address: string) => {
    const resolved = imageAddress(address, parts);
    if (resolved === null) return 'none';
    return resolved === address ? whole : `url(${quote}${resolved}${quote})`;
  });
}

function isLink(name: string): boolean {
  return name === 'a' || name === 'area';
}

function isImageLike(name: string): boolean {
  return name === 'img' || name === 'input' || name === 'image' || name === 'feimage';
}

// SVG animation can set any attribute later, an address among them.
function animatesAddress(element: Element): boolean {
  const target = (element.getAttribute('attributeName') ?? '').toLowerCase().replace(/^xlink:/, '');
  return target === 'href' || target === 'src' || target.endsWith('srcset');
}

function cleanLink(element: Element, options: ReceivedOptions): void {
  const href = element.getAttribute('href') ?? element.getAttributeNS(XLINK, 'href');
  element.removeAttributeNS(XLINK, 'href');
  element.removeAttribute('xlink:href');
  if (href !== null && options.isOwnLink(href)) return;
  element.removeAttribute('href');
  const own = href === null ? null : options.linkFor(href.trim());
  if (own !== null) element.setAttribute('href', own);
}

function cleanAttributes(element: Element, name: string, options: ReceivedOptions): void {
  const parts = options.inlineParts;
  for (const attribute of Array.from(element.attributes)) {
    const local = attribute.localName.toLowerCase();
    const qualified = attribute.name.toLowerCase();
    const drop = () => element.removeAttributeNode(attribute);
    if (local.startsWith('on') || local.startsWith('data-quorvelle') || DROPPED_ATTRIBUTES.has(local)) {
      drop();
    } else if (local === 'style') {
      attribute.value = styleImages(attribute.value, parts);
    } else if (local === 'href' || qualified === 'xlink:href') {
      if (isLink(name)) continue; // handled as a whole below
      if (isImageLike(name)) {
        const resolved = imageAddress(attribute.value, parts);
        if (resolved === null) drop();
        else attribute.value = resolved;
      } else if (!attribute.value.trim().startsWith('#')) {
        // Anything else may only point into the document itself.
        drop();
      }
    } else if (local === 'src') {
      const resolved = isImageLike(name) ? imageAddress(attribute.value, parts) : null;
      if (resolved === null) drop();
      else attribute.value = resolved;
    } else if (local === 'srcset') {
      if (name === 'img' || name === 'source') attribute.value = imageSet(attribute.value, parts);
      else drop();
    } else if (local === 'poster' || local === 'background') {
      const resolved = imageAddress(attribute.value, parts);
      if (resolved === null) drop();
      else attribute.value = resolved;
    }
  }
  if (isLink(name)) cleanLink(element, options);
}

/** Cleans a tree in place, template contents (declarative shadow roots) included. */
function cleanTree(root: ParentNode, options: ReceivedOptions): void {
  const stack: Node[] = Array.from(root.childNodes);
  while (stack.length > 0) {
    const node = stack.pop() as Node;
    if (node.nodeType !== ELEMENT_NODE) continue;
    const element = node as Element;
    const name = element.localName.toLowerCase();
    if (DROPPED.has(name) || ((name === 'animate' || name === 'set') && animatesAddress(element))) {
      element.remove();
      continue;
    }
    cleanAttributes(element, name, options);
    if (name === 'style') {
      element.textContent = styleImages(element.textContent ?? '', options.inlineParts);
      continue;
    }
    if (name === 'template') {
      // A closed shadow root would hide its links from the page's routing.
      if (element.hasAttribute('shadowrootmode')) element.setAttribute('shadowrootmode', 'open');
      const content = (element as HTMLTemplateElement).content as DocumentFragment | undefined;
      if (content !== undefined) stack.push(...Array.from(content.childNodes));
    }
    stack.push(...Array.from(element.childNodes));
  }
}

const CARD_OPEN = '<!doctype html><html><head></head><body><div class="card">';

// A body the cleaner cannot bring to rest is shown as its text alone.
const MAX_ROUNDS = 4;

function asText(doc: Document): string {
  const text = doc.body?.textContent ?? '';
  return `<div style="white-space: pre-wrap">${escapeHtml(text)}</div>`;
}

/**
 * The received HTML, cleaned, as the content of the message document's card.
 * Keeps the body looking as sent: its style sheets, layout and attributes stay;
 * only what could reach outside, navigate or impersonate the document goes.
 */
export function cleanReceivedHtml(html: string, options: ReceivedOptions): string {
  const parser = new DOMParser();
  const sent = parser.parseFromString(html, 'text/html');
  // The sender's style sheets live in the head; they still style the body.
  const styles = Array.from(sent.head?.querySelectorAll('style') ?? []);
  sent.body.prepend(...styles);
  cleanTree(sent.body, options);
  let current = sent.body.innerHTML;
  for (let round = 0; round < MAX_ROUNDS; round += 1) {
    const again = parser.parseFromString(`${CARD_OPEN}${current}</div></body></html>`, 'text/html');
    const card = again.body.firstElementChild;
    if (card === null) return current;
    cleanTree(card, options);
    const next = card.innerHTML;
    if (next === current) return current;
    current = next;
  }
  return asText(sent);
}
