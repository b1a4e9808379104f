// Reads and writes of a parsed tree that the tree itself cannot shadow. A form
// exposes each named control as a property of its own ("DOM clobbering"):
// `<input name=attributes>` makes `form.attributes` that input, and a named
// image or form does the same to its document. Code that cleans or measures
// received HTML therefore never reads a node's own properties; it calls the
// platform's accessors from the prototypes, which no element can replace.

type Accessor<T> = (node: object) => T;
type Method<A extends unknown[], R> = (node: object, ...args: A) => R;

function findDescriptor(proto: object, name: string): PropertyDescriptor {
  for (let at: object | null = proto; at !== null; at = Object.getPrototypeOf(at) as object | null) {
    const descriptor = Object.getOwnPropertyDescriptor(at, name);
    if (descriptor !== undefined) return descriptor;
  }
  throw new Error(`the platform has no ${name}`);
}

function getter<T>(proto: () => object, name: string): Accessor<T> {
  let get: ((this: object) => T) | undefined;
  return (node) => {
    get ??= findDescriptor(proto(), name).get as (this: object) => T;
    return get.call(node);
  };
}

function setter<T>(proto: () => object, name: string): (node: object, value: T) => void {
  let set: ((this: object, value: T) => void) | undefined;
  return (node, value) => {
    set ??= findDescriptor(proto(), name).set as (this: object, value: T) => void;
    set.call(node, value);
  };
}

function method<A extends unknown[], R>(proto: () => object, name: string): Method<A, R> {
  let call: ((this: object, ...args: A) => R) | undefined;
  return (node, ...args) => {
    call ??= findDescriptor(proto(), name).value as (this: object, ...args: A) => R;
    return call.call(node, ...args);
  };
}

// Looked up on first use: a module has no side effects on import, and some
// callers (benchmarks, the contract service) load it where no DOM exists.
const NODE = () => Node.prototype;
const ELEMENT = () => Element.prototype;
const DOCUMENT = () => Document.prototype;

export const nodeType: Accessor<number> = getter(NODE, 'nodeType');
export const parentNode: Accessor<Node | null> = getter(NODE, 'parentNode');
export const firstChild: Accessor<ChildNode | null> = getter(NODE, 'firstChild');
export const nextSibling: Accessor<ChildNode | null> = getter(NODE, 'nextSibling');
export const childNodes: Accessor<NodeListOf<ChildNode>> = getter(NODE, 'childNodes');
export const textContent: Accessor<string | null> = getter(NODE, 'textContent');
export const setTextContent: (node: object, text: string) => void = setter(NODE, 'textContent');
export const insertBefore: Method<[Node, Node | null], Node> = method(NODE, 'insertBefore');
export const removeChild: Method<[Node], Node> = method(NODE, 'removeChild');
export const appendChild: Method<[Node], Node> = method(NODE, 'appendChild');
export const replaceChild: Method<[Node, Node], Node> = method(NODE, 'replaceChild');
export const ownerDocument: Accessor<Document | null> = getter(NODE, 'ownerDocument');

export const localName: Accessor<string> = getter(ELEMENT, 'localName');
export const namespaceURI: Accessor<string | null> = getter(ELEMENT, 'namespaceURI');
export const firstElementChild: Accessor<Element | null> = getter(ELEMENT, 'firstElementChild');
export const innerHTML: Accessor<string> = getter(ELEMENT, 'innerHTML');
export const getAttribute: Method<[string], string | null> = method(ELEMENT, 'getAttribute');
export const getAttributeNames: Method<[], string[]> = method(ELEMENT, 'getAttributeNames');
export const getAttributeNS: Method<[string | null, string], string | null> = method(ELEMENT, 'getAttributeNS');
export const setAttribute: Method<[string, string], void> = method(ELEMENT, 'setAttribute');
export const removeAttribute: Method<[string], void> = method(ELEMENT, 'removeAttribute');
export const hasAttribute: Method<[string], boolean> = method(ELEMENT, 'hasAttribute');
export const querySelector: Method<[string], Element | null> = method(ELEMENT, 'querySelector');
export const querySelectorAll: Method<[string], NodeListOf<Element>> = method(ELEMENT, 'querySelectorAll');
export const elementsByTagName: Method<[string], HTMLCollectionOf<Element>> = method(ELEMENT, 'getElementsByTagName');
export const getElementsByTagName: Method<[string], HTMLCollectionOf<Element>> = method(DOCUMENT, 'getElementsByTagName');
export const createTextNode: Method<[string], Text> = method(DOCUMENT, 'createTextNode');
export const createElement: Method<[string], HTMLElement> = method(DOCUMENT, 'createElement');
export const createDocumentFragment: Method<[], DocumentFragment> = method(DOCUMENT, 'createDocumentFragment');

export const HTML_NAMESPACE = 'http://www.w3.org/1999/xhtml';
export const ELEMENT_NODE = 1;
export const TEXT_NODE = 3;

/** The document's `body` element, found by its tag: `document.body` itself is shadowed by `<img name=body>`. */
export function bodyOf(doc: Document): HTMLElement | null {
  return (getElementsByTagName(doc, 'body')[0] as HTMLElement | undefined) ?? null;
}

/** The document's `head` element, found by its tag. */
export function headOf(doc: Document): HTMLHeadElement | null {
  return (getElementsByTagName(doc, 'head')[0] as HTMLHeadElement | undefined) ?? null;
}

/** Whether a node is an HTML element of this local name. */
export function isHtmlElement(node: object, name: string): boolean {
  return nodeType(node) === ELEMENT_NODE && namespaceURI(node) === HTML_NAMESPACE && localName(node) === name;
}

const FORM = () => HTMLFormElement.prototype;
const formControls: Accessor<HTMLFormControlsCollection> = getter(FORM, 'elements');

/**
 * Whether a form has a named control or image shadowing one of the
 * platform's own properties: the form's listed controls (wherever they stand:
 * a control names its form by `form=`) and the images inside it are what the
 * form exposes by name and id.
 */
export function isClobberedForm(element: object): boolean {
  if (!isHtmlElement(element, 'form')) return false;
  const proto = FORM();
  const shadows = (part: Element) => [getAttribute(part, 'name'), getAttribute(part, 'id')].some((name) => name !== null && name !== '' && name in proto);
  return Array.from(formControls(element)).some(shadows) || Array.from(elementsByTagName(element, 'img')).some(shadows);
}

/**
 * Puts a node's children where it stands and takes it out: its content takes
 * its place. The children go after it, not before, so that a walk of the tree
 * that stands on the node goes on into them.
 */
export function unwrap(node: Node): void {
  const parent = parentNode(node);
  if (parent === null) return;
  const after = nextSibling(node);
  for (let child = firstChild(node); child !== null; child = firstChild(node)) insertBefore(parent, child, after);
  removeChild(parent, node);
}

/**
 * Puts an inert `div` in a node's place, with the node's attributes and its
 * content: what the node shows stays, what it is goes. The box goes after it,
 * so that a walk of the tree that stands on the node goes on into the box.
 */
export function replaceWithDiv(node: Node): void {
  const parent = parentNode(node);
  const doc = ownerDocument(node);
  if (parent === null || doc === null) return;
  const box = createElement(doc, 'div');
  for (const name of getAttributeNames(node)) setAttribute(box, name, getAttribute(node, name) ?? '');
  insertBefore(parent, box, nextSibling(node));
  for (let child = firstChild(node); child !== null; child = firstChild(node)) appendChild(box, child);
  removeChild(parent, node);
}
