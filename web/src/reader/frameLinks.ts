// Links clicked inside a message open outside the application; only these
// schemes are handed on (application links and mail links are routed inside).
const OUTSIDE_SCHEMES = /^(?:https?:|mailto:|tel:|quorvelle:)/i;

/** The address a clicked link hands on, or null when the link does nothing. */
export function linkToOpen(href: string): string | null {
  return OUTSIDE_SCHEMES.test(href) ? href : null;
}

/** The link an event happened in, read from its composed path: a link inside a shadow root is retargeted to the root's host in `event.target`. */
export function eventLink(event: Event): Element | null {
  for (const target of event.composedPath()) {
    const name = (target as Partial<Element>).localName;
    if (name === 'a' || name === 'area') return target as Element;
  }
  return null;
}

// The primary button clicks (a key activating a link clicks it too); the
// middle one reports an auxiliary click, which would open a new tab.
const PRIMARY = 0;
const MIDDLE = 1;

/**
 * Routes every activation of a link in a message document: the engine never
 * follows one, and the page opens what `addressOf` (given the link's `href`)
 * answers. Answers the remover of every listener it added.
 */
export function routeLinkClicks(doc: Document, addressOf: (href: string) => string | null, open: (address: string) => void): () => void {
  const onActivate = (event: MouseEvent) => {
    const link = eventLink(event);
    if (link === null) return;
    // Nothing a message links to may navigate its frame or the page.
    event.preventDefault();
    if (event.button !== PRIMARY && event.button !== MIDDLE) return;
    if (event.type === 'auxclick' && event.button !== MIDDLE) return;
    const address = addressOf(link.getAttribute('href') ?? '');
    if (address !== null) open(address);
  };
  // A dragged link would carry its address out of the frame.
  const onDrag = (event: DragEvent) => {
    if (eventLink(event) !== null) event.preventDefault();
  };
  doc.addEventListener('click', onActivate, true);
  doc.addEventListener('auxclick', onActivate, true);
  doc.addEventListener('dragstart', onDrag, true);
  return () => {
    doc.removeEventListener('click', onActivate, true);
    doc.removeEventListener('auxclick', onActivate, true);
    doc.removeEventListener('dragstart', onDrag, true);
  };
}
