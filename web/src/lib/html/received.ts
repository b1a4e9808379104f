// Received HTML made safe to show: parsed into an inert document and cleaned
// as a tree by DOMPurify, configured with the reader's rules: nothing that
// fetches, navigates, refreshes or nests a document of its own survives; links
// get inert addresses from the link book; `cid:` images resolve to their
// downloaded parts, in image positions only. Everything else stays, so a
// newsletter keeps its style sheets, tables and the look of its body. What the
// cleaned text parses into is cleaned once more, the way the frame will parse
// it, so that markup which reads differently the second time cannot bring
// anything back.
import DOMPurify, { type Config, type DOMPurify as Purifier } from 'dompurify';
import {
  appendChild,
  bodyOf,
  createDocumentFragment,
  createElement,
  ELEMENT_NODE,
  elementsByTagName,
  firstChild,
  firstElementChild,
  getAttribute,
  hasAttribute,
  headOf,
  insertBefore,
  isClobberedForm,
  isHtmlElement,
  localName,
  namespaceURI,
  nextSibling,
  nodeType,
  parentNode,
  replaceWithDiv,
  setAttribute,
  setTextContent,
  textContent,
  TEXT_NODE,
} from './dom';
import { legacyColor } from './legacyColor';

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
  /** Whether remote images may load; only then does the body's own remote background picture carry over. */
  remoteImages?: boolean;
  /**
   * Content ids of pictures still on their way. An image position that names
   * one is marked (see `PICTURE_MARKS`), so that the picture can go into the
   * shown document when it comes instead of into a new document.
   */
  pendingParts?: ReadonlySet<string>;
}

/**
 * The marks an element gets for a picture on its way: `data-quorvelle-<attribute>`
 * holds the content id its attribute will show; `data-quorvelle-later` lists the
 * ids its responsive set or style needs (those take a new document).
 */
export const PICTURE_MARKS = ['src', 'href', 'background', 'poster'] as const;
export const LATER_MARK = 'data-quorvelle-later';
const MARK_PREFIX = 'data-quorvelle-';

/**
 * The element that holds a body's content in the message document (the
 * reader's card). It is the reader's own: a received element of that name
 * gives way to its content.
 */
export const CARD_ELEMENT = 'quorvelle-card';

/** The received body's attributes that carry over to the document's body, for the sender's selectors that name them. */
export const BODY_ATTRIBUTES = ['class', 'id', 'dir', 'lang'] as const;
export type BodyAttributes = Partial<Record<(typeof BODY_ATTRIBUTES)[number], string>>;

/** A received body, cleaned. */
export interface ReceivedHtml {
  /** The content of the message document's card. */
  content: string;
  /**
   * CSS declarations that give the message document's `<body>` the look of
   * the received one (its colours, background and style). The body stands for
   * the received body: the sender's style sheets meet their `body` rules there
   * too, and the card inside it keeps the reader's own spacing.
   */
  bodyStyle: string;
  /** The received body's class, id, dir and lang, cleaned as the same attributes of any element are (an id that would shadow a property of the document goes). */
  bodyAttributes: BodyAttributes;
  /** Whether the cleaned body shows anything at all: text, or an element that shows by itself. */
  showsSomething: boolean;
  /**
   * Whether a picture still on its way is needed where no mark can take it (a
   * responsive set, a style, the body's background): only a document built
   * again can show it.
   */
  waitsForPictures: boolean;
}

/** The body could not be cleaned into something to show; the reader shows its text instead. */
export class UncleanableHtmlError extends Error {}

// Elements that fetch, navigate, refresh or nest a document of their own go
// with all they hold. Nested frames are dropped rather than cleaned: a frame's
// `srcdoc` is a document of its own that escapes every rule of this one.
const DROPPED = ['script', 'link', 'meta', 'base', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet', 'param', 'portal', 'fencedframe'];

// Attributes that make the engine fetch, ping or navigate outside an image
// position, or that would impersonate the document's own markers.
const DROPPED_ATTRIBUTES = [
  'srcdoc', 'ping', 'target', 'download', 'action', 'formaction', 'attributionsrc', 'dynsrc', 'lowsrc', 'manifest', 'codebase', 'archive',
];

// Presentational attributes of mail that DOMPurify's HTML list lacks.
// Presentational attributes of old HTML the purifier's list lacks, a marquee's
// motion among them; none of them names an address or runs anything.
const KEPT_ATTRIBUTES = [
  'bordercolor',
  'hspace',
  'vspace',
  'rules',
  'abbr',
  'axis',
  'char',
  'charoff',
  'compact',
  'shadowrootmode',
  'behavior',
  'scrollamount',
  'scrolldelay',
  'truespeed',
];

// What an address-bearing attribute may hold once the hooks below have
// rewritten it: a web, object or data address, an inert link of the book, or
// something relative (which a `srcdoc` document resolves to nothing).
const RECEIVED_ADDRESS = /^(?:(?:https?|blob):|data:|about:blank#quorvelle-link-[0-9a-f]{32}$|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i;

// Elements the HTML parser does not know (`<o:p>`, a template's own tags) are
// inert boxes like a `span`; they stay, with their style, instead of going.
const unknownElements = new Map<string, boolean>();
function isUnknownHtmlElement(name: string): boolean {
  let unknown = unknownElements.get(name);
  if (unknown === undefined) {
    try {
      unknown = document.createElement(name) instanceof HTMLUnknownElement;
    } catch {
      unknown = false;
    }
    if (unknownElements.size < 1000) unknownElements.set(name, unknown);
  }
  return unknown;
}

const CONFIG: Config = {
  // `use` may only point into the message itself (see the address rule).
  ADD_TAGS: (name: string) => name === 'use' || isUnknownHtmlElement(name),
  ADD_ATTR: KEPT_ATTRIBUTES,
  FORBID_TAGS: [...DROPPED, CARD_ELEMENT],
  ADD_FORBID_CONTENTS: DROPPED,
  FORBID_ATTR: DROPPED_ATTRIBUTES,
  ALLOWED_URI_REGEXP: RECEIVED_ADDRESS,
};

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

/**
 * A style sheet's text as the frame may hold it. Mail often wraps its CSS in
 * HTML comment marks, which CSS ignores; a "<" anywhere else can only sit in a
 * string or an escape, where "\3c " means the same. Without either, no style
 * text looks like markup, which is what DOMPurify (rightly) removes.
 */
function styleSheetText(css: string, parts: ReadonlyMap<string, string>): string {
  return styleImages(css, parts).replace(/<!--|-->/g, ' ').replace(/</g, '\\3c ');
}

function isLink(name: string): boolean {
  return name === 'a' || name === 'area';
}

function isImageLike(name: string): boolean {
  return name === 'img' || name === 'input' || name === 'image' || name === 'feimage';
}

/** One call's options; the hooks belong to the instance, the options to the call. */
let current: ReceivedOptions | null = null;
/** Inert link addresses for SVG links that named their target with `xlink:href`, set as `href` once their attributes are done. */
let xlinkTargets = new WeakMap<Element, string>();
/** Marks for pictures on their way, set once an element's attributes are done. */
let pictureMarks = new WeakMap<Element, Map<string, string>>();

/** The pending content id a `cid:` address names, if it names one. */
function pendingId(address: string, pending: ReadonlySet<string> | undefined): string | null {
  if (pending === undefined || !CID.test(address.replace(LEADING_NOISE, ''))) return null;
  const id = address.replace(LEADING_NOISE, '').slice(4).trim();
  if (pending.has(id)) return id;
  return pending.has(decoded(id)) ? decoded(id) : null;
}

function markLater(element: Element, ids: Iterable<string>): void {
  const marks = pictureMarks.get(element) ?? new Map<string, string>();
  const later = new Set((marks.get(LATER_MARK) ?? '').split(' ').filter((id) => id !== ''));
  for (const id of ids) later.add(id);
  if (later.size > 0) marks.set(LATER_MARK, [...later].join(' '));
  pictureMarks.set(element, marks);
}

/** The pending ids a responsive set or a style names. */
function pendingIn(text: string, pending: ReadonlySet<string> | undefined): string[] {
  if (pending === undefined || pending.size === 0) return [];
  const found: string[] = [];
  for (const match of text.matchAll(/cid:[^\s"')]+/gi)) {
    const id = pendingId(match[0], pending);
    if (id !== null) found.push(id);
  }
  return found;
}

/** An image position's address; a picture on its way leaves a mark to be shown by. */
function pictureAddress(element: Element, name: string, value: string, options: ReceivedOptions): string | null {
  const resolved = imageAddress(value, options.inlineParts);
  const waiting = resolved === null ? pendingId(value, options.pendingParts) : null;
  if (waiting !== null) {
    const marks = pictureMarks.get(element) ?? new Map<string, string>();
    marks.set(`${MARK_PREFIX}${name === 'xlink:href' ? 'href' : name}`, waiting);
    pictureMarks.set(element, marks);
  }
  return resolved;
}

/** Whether a mark is one this cleaner made for a picture still on its way (as the text is cleaned again). */
function isOwnMark(name: string, value: string, options: ReceivedOptions): boolean {
  const known = name === LATER_MARK || PICTURE_MARKS.some((attribute) => name === `${MARK_PREFIX}${attribute}`);
  const pending = options.pendingParts;
  return known && pending !== undefined && value.split(' ').every((id) => id !== '' && pending.has(id));
}

function rewriteAttribute(element: Element, name: string, value: string, options: ReceivedOptions): string | null {
  const tag = localName(element).toLowerCase();
  const parts = options.inlineParts;
  if (name.startsWith('data-quorvelle')) return isOwnMark(name, value, options) ? value : null;
  if (name === 'style') {
    markLater(element, pendingIn(value, options.pendingParts));
    return styleImages(value, parts);
  }
  if (name === 'shadowrootmode') return 'open'; // a closed root would hide its links from the page's routing
  if (name === 'href' || name === 'xlink:href') {
    if (isLink(tag)) {
      if (options.isOwnLink(value)) return value;
      const own = options.linkFor(value);
      if (name === 'href') return own;
      if (own !== null) xlinkTargets.set(element, own);
      return null;
    }
    if (isImageLike(tag)) return pictureAddress(element, name, value, options);
    // Anything else may only point into the document itself.
    return value.startsWith('#') ? value : null;
  }
  if (name === 'src') return isImageLike(tag) ? pictureAddress(element, name, value, options) : null;
  if (name === 'srcset') {
    if (tag !== 'img' && tag !== 'source') return null;
    markLater(element, pendingIn(value, options.pendingParts));
    return imageSet(value, parts);
  }
  if (name === 'poster' || name === 'background') return pictureAddress(element, name, value, options);
  return value;
}

// A length as the width and height attributes give one: pixels, written bare or with "px".
const PIXELS = /^\s*(\d+(?:\.\d+)?)(?:px)?\s*$/i;

/**
 * An image with a width and a height in pixels gets that shape as its aspect
 * ratio, ahead of its own style: narrowed to fit the reader, it keeps the
 * box its sender laid out rather than taking its picture's shape.
 */
function keepSenderShape(image: Element): void {
  const width = PIXELS.exec(getAttribute(image, 'width') ?? '')?.[1];
  const height = PIXELS.exec(getAttribute(image, 'height') ?? '')?.[1];
  if (width === undefined || height === undefined || Number(width) <= 0 || Number(height) <= 0) return;
  const style = getAttribute(image, 'style') ?? '';
  // The sender's own ratio, or the one written in an earlier round, stands.
  if (/aspect-ratio/i.test(style)) return;
  setAttribute(image, 'style', `aspect-ratio: ${Number(width)} / ${Number(height)};${style === '' ? '' : ` ${style}`}`);
}

let purifier: Purifier | null = null;

function receivedPurifier(): Purifier {
  if (purifier !== null) return purifier;
  const instance = DOMPurify(window);
  instance.addHook('beforeSanitizeElements', (node) => {
    const parent = parentNode(node);
    if (parent === null || nodeType(node) !== ELEMENT_NODE || current === null) return;
    // A form whose controls shadow its own properties would hide its
    // attributes from the cleaner; it becomes a plain box, and what it holds
    // is cleaned and shown like the rest (a message cannot lose its content
    // by wrapping it in such a form). The frame submits no form anyway.
    if (isClobberedForm(node)) {
      replaceWithDiv(node);
      return;
    }
    if (localName(node).toLowerCase() === 'style') {
      const text = textContent(node) ?? '';
      markLater(node as Element, pendingIn(text, current.pendingParts));
      setTextContent(node, styleSheetText(text, current.inlineParts));
    }
  });
  instance.addHook('uponSanitizeAttribute', (element, event) => {
    if (current === null) return;
    const value = rewriteAttribute(element, event.attrName, event.attrValue, current);
    if (value === null) event.keepAttr = false;
    else event.attrValue = value;
  });
  instance.addHook('afterSanitizeAttributes', (element) => {
    const own = xlinkTargets.get(element);
    if (own !== undefined && !hasAttribute(element, 'href')) setAttribute(element, 'href', own);
    for (const [mark, id] of pictureMarks.get(element) ?? []) setAttribute(element, mark, id);
    if (isHtmlElement(element, 'img')) keepSenderShape(element);
  });
  purifier = instance;
  return instance;
}

function purify(node: Node, options: ReceivedOptions): string {
  current = options;
  xlinkTargets = new WeakMap();
  pictureMarks = new WeakMap();
  try {
    // Serialised, never handed back as a tree: with declarative shadow roots
    // allowed DOMPurify would import that tree into the live page, where its
    // images would load.
    return receivedPurifier().sanitize(node, CONFIG);
  } finally {
    current = null;
  }
}

function cssUrl(address: string): string {
  return `url("${address.replace(/["\\\n\r\f]/g, (character) => encodeURIComponent(character))}")`;
}

function carriedStyle(doc: Document, style: string, parts: ReadonlyMap<string, string>): string {
  // Read back through the style engine, so that what is carried is declarations and nothing else.
  const probe = createElement(doc, 'div');
  setAttribute(probe, 'style', styleImages(style, parts));
  return probe.style.cssText;
}

/** The received `<body>`'s look as declarations for the document's body; attributes come first, so its own style wins as it would. */
function bodyLook(doc: Document, body: HTMLElement, options: ReceivedOptions): { style: string; rules: string; waits: boolean } {
  const declarations: string[] = [];
  const rules: string[] = [];
  const color = (name: string) => {
    const value = getAttribute(body, name);
    return value === null ? null : legacyColor(value);
  };
  const background = color('bgcolor');
  if (background !== null) declarations.push(`background-color: ${background}`);
  const text = color('text');
  if (text !== null) declarations.push(`color: ${text}`);
  const link = color('link');
  if (link !== null) declarations.push(`--link: ${link}`);
  const visited = color('vlink');
  if (visited !== null) rules.push(`a:visited { color: ${visited}; }`);
  const active = color('alink');
  if (active !== null) rules.push(`a:active { color: ${active}; }`);
  const picture = getAttribute(body, 'background');
  const resolved = picture === null ? null : imageAddress(picture.trim(), options.inlineParts);
  const style = getAttribute(body, 'style');
  const waits =
    (picture !== null && resolved === null && pendingId(picture.trim(), options.pendingParts) !== null) ||
    (style !== null && pendingIn(style, options.pendingParts).length > 0);
  if (resolved !== null && resolved !== '' && (options.remoteImages === true || /^(?:blob|data):/i.test(resolved))) {
    declarations.push(`background-image: ${cssUrl(resolved)}`);
  }
  if (style !== null && style.trim() !== '') {
    const carried = carriedStyle(doc, style, options.inlineParts);
    if (carried !== '') declarations.push(carried.replace(/;\s*$/, ''));
  }
  return {
    style: declarations.length === 0 ? '' : `${declarations.join('; ')};`,
    rules: rules.length === 0 ? '' : `<style>${rules.join(' ')}</style>`,
    waits,
  };
}

/**
 * The received body's own attributes that carry over, cleaned by the same
 * rules as any element's: they go through the cleaner on an empty stand-in.
 */
function bodyAttributes(doc: Document, body: HTMLElement, options: ReceivedOptions): BodyAttributes {
  const stand = createElement(doc, 'div');
  let any = false;
  for (const name of BODY_ATTRIBUTES) {
    const value = getAttribute(body, name);
    if (value === null) continue;
    setAttribute(stand, name, value);
    any = true;
  }
  if (!any) return {};
  const cleaned = new DOMParser().parseFromString(`<!doctype html><body>${purify(stand, options)}`, 'text/html');
  const kept = firstElementChild(bodyOf(cleaned) as HTMLElement);
  const carried: BodyAttributes = {};
  for (const name of BODY_ATTRIBUTES) {
    const value = kept === null ? null : getAttribute(kept, name);
    if (value !== null) carried[name] = value;
  }
  return carried;
}

// The card's place in the message document: its content is parsed where the frame parses it.
const CARD_OPEN = `<!doctype html><html><head></head><body><${CARD_ELEMENT}>`;
const CARD_CLOSE = `</${CARD_ELEMENT}></body></html>`;

// A body the cleaner cannot bring to rest is not shown as HTML at all.
const MAX_ROUNDS = 4;

// Elements that show something without text.
const SHOWN_ELEMENTS = new Set(['img', 'svg', 'video', 'picture', 'canvas', 'input', 'textarea', 'select', 'button', 'hr', 'meter', 'progress']);
// Text that is not shown as text.
const UNSHOWN_TEXT = new Set(['style', 'script', 'template', 'title', 'noscript']);
// MathML shows text only inside its token elements.
const MATHML = 'http://www.w3.org/1998/Math/MathML';
const MATH_TOKENS = new Set(['mi', 'mn', 'mo', 'ms', 'mtext']);

function showsItsText(node: Node): boolean {
  const parent = parentNode(node);
  return parent === null || namespaceURI(parent) !== MATHML || MATH_TOKENS.has(localName(parent));
}

function showsByItself(element: Element): boolean {
  return SHOWN_ELEMENTS.has(localName(element).toLowerCase());
}

/**
 * The text a tree shows, in document order, walked through the prototypes (the
 * tree may not be cleaned yet). With `stopAtSomething`, the walk ends at the
 * first shown character or element that shows something by itself, and answers
 * a non-empty text then.
 */
function shownText(root: Node, stopAtSomething = false): string {
  let text = '';
  const stack: Node[] = [root];
  while (stack.length > 0) {
    const node = stack.pop() as Node;
    const type = nodeType(node);
    if (type === TEXT_NODE) {
      if (showsItsText(node)) text += node.nodeValue ?? '';
      if (stopAtSomething && text.trim() !== '') return text;
    } else if (node === root || (type === ELEMENT_NODE && !UNSHOWN_TEXT.has(localName(node).toLowerCase()))) {
      if (stopAtSomething && node !== root && showsByItself(node as Element)) return '\u25a1';
      const children: Node[] = [];
      for (let child = firstChild(node); child !== null; child = nextSibling(child)) children.push(child);
      stack.push(...children.reverse());
    }
  }
  return text;
}

function showsSomething(root: Node): boolean {
  return shownText(root, true).trim() !== '';
}

/** The text a received HTML body shows, for when its markup cannot be shown. */
export function receivedText(html: string): string {
  try {
    const body = bodyOf(new DOMParser().parseFromString(html, 'text/html'));
    return body === null ? '' : shownText(body).replace(/[ \t\r\f]+/g, ' ').replace(/\n\s*\n\s*/g, '\n\n').trim();
  } catch {
    return html.replace(/<[^>]*>/g, ' ');
  }
}

/**
 * The received HTML, cleaned, as the content of the message document's card
 * and the look of its body. Throws `UncleanableHtmlError` for a body that
 * does not come to rest, or that cleaning leaves with nothing of what it showed.
 */
export function cleanReceivedHtml(html: string, options: ReceivedOptions): ReceivedHtml {
  const parser = new DOMParser();
  // Parsed as the frame parses it: as a standards-mode document.
  const sent = parser.parseFromString(`<!doctype html>${html}`, 'text/html');
  const body = bodyOf(sent);
  if (body === null) throw new UncleanableHtmlError('the body did not parse');
  const look = bodyLook(sent, body, options);
  const attributes = bodyAttributes(sent, body, options);
  const hadSomething = showsSomething(body);
  // The sender's style sheets live in the head; they still style the body.
  const head = headOf(sent);
  const start = firstChild(body);
  for (const style of head === null ? [] : Array.from(elementsByTagName(head, 'style'))) insertBefore(body, style, start);

  let settled = purify(body, options);
  for (let round = 0; round < MAX_ROUNDS; round += 1) {
    const again = parser.parseFromString(`${CARD_OPEN}${settled}${CARD_CLOSE}`, 'text/html');
    const card = firstElementChild(bodyOf(again) as HTMLElement) as Element;
    const content = createDocumentFragment(again);
    for (let child = firstChild(card); child !== null; child = firstChild(card)) appendChild(content, child);
    const next = purify(content, options);
    if (next === settled) {
      appendChild(card, content);
      const shows = showsSomething(card);
      if (hadSomething && !shows) throw new UncleanableHtmlError('cleaning left nothing to show');
      return {
        content: look.rules + settled,
        bodyStyle: look.style,
        bodyAttributes: attributes,
        showsSomething: shows,
        waitsForPictures: look.waits || settled.includes(LATER_MARK),
      };
    }
    settled = next;
  }
  throw new UncleanableHtmlError('the body does not come to rest');
}
