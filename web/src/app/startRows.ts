// A picture of the list's first rows, kept in local storage, painted by a
// small script in the page's head before the application's bundle is even
// fetched: a start with a stored session shows the rows in the first frame.
// The application's own list renders underneath it and the picture goes once
// the real rows are painted, so the list region does not change on screen.
//
// This file is also inlined into index.html at build time, so it imports
// nothing at run time. The picture is rebuilt only through DOM calls: text
// becomes text nodes (subjects and senders are received mail), attributes
// are an allow-list without any address or handler.

export const START_ROWS_KEY = 'quorvelle.startRows';
export const START_ROWS_ID = 'start-rows';
/** The token and the session copy the picture must belong to. */
const TOKEN_KEY = 'quorvelle.token';
const SESSION_KEY = 'quorvelle.session';
const SETTINGS_KEY = 'quorvelle.settings';
const PICTURE_VERSION = 1;
const SVG_NS = 'http://www.w3.org/2000/svg';

/** Paths a start opens on that show the unified inbox, the only view a picture is kept of. */
export const START_PATHS: readonly string[] = ['/', '/index.html', '/mail', '/mail/', '/mail/inbox', '/mail/inbox/'];

/** An element: tag, SVG or not, attributes, children (strings are text). */
export interface PictureNode {
  t: string;
  svg?: true;
  a?: [string, string][];
  c?: (PictureNode | string)[];
}

export interface RowsPicture {
  v: number;
  /** The signed-in user the rows are of. */
  user: string;
  dark: boolean;
  /** The layout the rows were laid out in. */
  viewport: { width: number; height: number };
  box: { x: number; y: number; width: number; height: number };
  /** Inherited text properties and the background the region is painted on. */
  style: [string, string][];
  root: PictureNode;
}

const ATTRIBUTES = new Set([
  'class',
  'style',
  'role',
  'type',
  'viewBox',
  'fill',
  'stroke',
  'stroke-width',
  'stroke-linecap',
  'stroke-linejoin',
  'd',
  'x',
  'y',
  'cx',
  'cy',
  'r',
  'rx',
  'ry',
  'points',
  'width',
  'height',
  'transform',
  'opacity',
  'xmlns',
]);
const TAGS = new Set(['div', 'span', 'button', 'svg', 'path', 'rect', 'circle', 'line', 'polyline', 'polygon', 'g', 'ellipse']);
const INHERITED = [
  'color',
  'font-family',
  'font-size',
  'font-weight',
  'font-style',
  'line-height',
  'letter-spacing',
  'text-rendering',
  '-webkit-font-smoothing',
  'font-feature-settings',
  'direction',
];

function kept(name: string, value: string): boolean {
  // No address of any kind: a picture never loads anything.
  return ATTRIBUTES.has(name) && !/url\s*\(|expression\s*\(|javascript:/i.test(value);
}

function describe(element: Element): PictureNode | null {
  const tag = element.localName;
  if (!TAGS.has(tag)) return null;
  const node: PictureNode = { t: tag };
  if (element.namespaceURI === SVG_NS) node.svg = true;
  const attributes: [string, string][] = [];
  for (const attribute of Array.from(element.attributes)) {
    if (kept(attribute.name, attribute.value)) attributes.push([attribute.name, attribute.value]);
  }
  if (attributes.length > 0) node.a = attributes;
  const children: (PictureNode | string)[] = [];
  for (const child of Array.from(element.childNodes)) {
    if (child.nodeType === 3) {
      if (child.textContent) children.push(child.textContent);
    } else if (child.nodeType === 1) {
      const inner = describe(child as Element);
      if (inner !== null) children.push(inner);
    }
  }
  if (children.length > 0) node.c = children;
  return node;
}

function background(element: Element, view: Window): string {
  for (let current: Element | null = element; current !== null; current = current.parentElement) {
    const color = view.getComputedStyle(current).backgroundColor;
    if (color && color !== 'transparent' && !/^rgba\(.*,\s*0\)$/.test(color)) return color;
  }
  return '';
}

/** The list region as it stands, for the user named. */
export function captureStartRows(region: Element, user: string): RowsPicture | null {
  const view = region.ownerDocument.defaultView;
  const root = describe(region);
  if (view === null || root === null) return null;
  const box = region.getBoundingClientRect();
  const computed = view.getComputedStyle(region);
  const style: [string, string][] = [];
  for (const name of INHERITED) {
    const value = computed.getPropertyValue(name);
    if (value) style.push([name, value]);
  }
  const fill = background(region, view);
  if (fill) style.push(['background-color', fill]);
  return {
    v: PICTURE_VERSION,
    user,
    dark: region.ownerDocument.documentElement.classList.contains('dark'),
    viewport: { width: view.innerWidth, height: view.innerHeight },
    box: { x: box.x, y: box.y, width: box.width, height: box.height },
    style,
    root,
  };
}

export function storeStartRows(storage: Storage, picture: RowsPicture): void {
  try {
    storage.setItem(START_ROWS_KEY, JSON.stringify(picture));
  } catch {
    // Full or refused storage: the next start renders the rows the usual way.
  }
}

export function clearStartRows(storage: Storage | null): void {
  try {
    storage?.removeItem(START_ROWS_KEY);
  } catch {
    // Nothing stored can be read back either.
  }
}

function isNode(value: unknown, depth: number): value is PictureNode {
  if (depth > 40 || value === null || typeof value !== 'object') return false;
  const node = value as Record<string, unknown>;
  if (typeof node.t !== 'string' || !TAGS.has(node.t)) return false;
  if (node.a !== undefined && !(Array.isArray(node.a) && node.a.every((pair) => Array.isArray(pair) && typeof pair[0] === 'string' && typeof pair[1] === 'string')))
    return false;
  return node.c === undefined || (Array.isArray(node.c) && node.c.every((child) => typeof child === 'string' || isNode(child, depth + 1)));
}

function stored(storage: Storage, key: string): unknown {
  try {
    return JSON.parse(storage.getItem(key) ?? 'null');
  } catch {
    return null;
  }
}

function storedUser(storage: Storage): string | null {
  if (!storage.getItem(TOKEN_KEY)) return null;
  const session = stored(storage, SESSION_KEY) as { user?: { id?: unknown } } | null;
  const id = session?.user?.id;
  return typeof id === 'string' && id !== '' ? id : null;
}

function wantsDark(storage: Storage, view: Window): boolean {
  const settings = stored(storage, SETTINGS_KEY) as { theme?: unknown } | null;
  const theme = settings?.theme;
  if (theme === 'dark') return true;
  if (theme === 'light') return false;
  return view.matchMedia?.('(prefers-color-scheme: dark)').matches === true;
}

/** The stored picture when it may be shown in this page now: same user signed in, same view, same size and theme. */
export function readStartRows(storage: Storage, view: Window): RowsPicture | null {
  const picture = stored(storage, START_ROWS_KEY) as RowsPicture | null;
  if (picture === null || typeof picture !== 'object' || picture.v !== PICTURE_VERSION) return null;
  const user = storedUser(storage);
  if (user === null || picture.user !== user) return null;
  if (!START_PATHS.includes(view.location.pathname)) return null;
  const { viewport, box } = picture;
  if (viewport?.width !== view.innerWidth || viewport?.height !== view.innerHeight) return null;
  if (![box?.x, box?.y, box?.width, box?.height].every((value) => typeof value === 'number' && Number.isFinite(value))) return null;
  if (picture.dark !== wantsDark(storage, view)) return null;
  if (!Array.isArray(picture.style) || !isNode(picture.root, 0)) return null;
  return picture;
}

function build(doc: Document, node: PictureNode): Element {
  const element = node.svg === true ? doc.createElementNS(SVG_NS, node.t) : doc.createElement(node.t);
  for (const [name, value] of node.a ?? []) {
    if (kept(name, value)) element.setAttribute(name, value);
  }
  for (const child of node.c ?? []) {
    element.appendChild(typeof child === 'string' ? doc.createTextNode(child) : build(doc, child));
  }
  return element;
}

/** Paints the stored rows over the page, when a picture may be shown; whether it did. */
export function paintStartRows(view: Window): boolean {
  let storage: Storage;
  try {
    storage = view.localStorage;
  } catch {
    return false;
  }
  const picture = readStartRows(storage, view);
  const doc = view.document;
  if (picture === null || doc.body === null) return false;
  const layer = doc.createElement('div');
  layer.id = START_ROWS_ID;
  layer.setAttribute('aria-hidden', 'true');
  layer.inert = true;
  const { style } = layer;
  // Above the splash, letting the pointer through to the page below.
  for (const [name, value] of picture.style) {
    if (typeof name === 'string' && typeof value === 'string' && !/url\s*\(/i.test(value)) style.setProperty(name, value);
  }
  style.setProperty('position', 'fixed');
  style.setProperty('left', `${picture.box.x}px`);
  style.setProperty('top', `${picture.box.y}px`);
  style.setProperty('width', `${picture.box.width}px`);
  style.setProperty('height', `${picture.box.height}px`);
  style.setProperty('overflow', 'hidden');
  style.setProperty('z-index', '10001');
  style.setProperty('pointer-events', 'none');
  const region = build(doc, picture.root) as HTMLElement;
  region.style.setProperty('width', '100%');
  region.style.setProperty('height', '100%');
  layer.appendChild(region);
  if (picture.dark) doc.documentElement.classList.add('dark');
  doc.body.appendChild(layer);
  try {
    view.performance.mark('quorvelle:stored-rows-painted');
  } catch {
    // No timeline to mark.
  }
  return true;
}

/** Takes the painted picture away; the application's own rows are on screen by now. */
export function dropStartRows(doc: Document): void {
  doc.getElementById(START_ROWS_ID)?.remove();
}

export function hasStartRows(doc: Document): boolean {
  return doc.getElementById(START_ROWS_ID) !== null;
}
