// Links clicked inside a message open outside the application; only these
// schemes are handed on (application links and mail links are routed inside).
const OUTSIDE_SCHEMES = /^(?:https?:|mailto:|tel:|quorvelle:)/i;

/** The address a clicked link hands on, or null when the link does nothing. */
export function linkToOpen(href: string): string | null {
  return OUTSIDE_SCHEMES.test(href) ? href : null;
}

interface ClosestCapable {
  closest(selectors: string): Element | null;
}

/** The link (an `a`, or an image-map `area`) a click landed in. Works across documents. */
export function clickedLink(target: EventTarget | null): Element | null {
  const candidate = target as Partial<ClosestCapable> | null;
  if (candidate === null || typeof candidate.closest !== 'function') {
    // A click on text reports the text node in some engines; its parent decides.
    const parent = (target as Node | null)?.parentElement ?? null;
    return parent === null ? null : parent.closest('a, area');
  }
  return candidate.closest('a, area');
}

/**
 * Routes every link click in a message document, and in the documents of the
 * frames it nests: a nested `srcdoc` frame shares the sandbox (popups
 * included) but not the outer document's listeners, so its links would open
 * straight from the frame. Answers the remover of every listener it added.
 */
export function routeLinkClicks(root: Document, open: (address: string) => void): () => void {
  const watched = new WeakSet<Document>();
  const removers: (() => void)[] = [];

  const onClick = (event: MouseEvent) => {
    const link = clickedLink(event.target);
    if (link === null) return;
    // Nothing a message links to may navigate its frame or the page.
    event.preventDefault();
    const address = linkToOpen(link.getAttribute('href') ?? '');
    if (address !== null) open(address);
  };

  const watchFrame = (element: Element | null) => {
    if (element === null || element.tagName !== 'IFRAME') return;
    const nested = (element as HTMLIFrameElement).contentDocument;
    if (nested !== null) watch(nested);
  };

  const onLoad = (event: Event) => watchFrame(event.target as Element | null);

  function watch(doc: Document): void {
    if (watched.has(doc)) return;
    watched.add(doc);
    doc.addEventListener('click', onClick);
    doc.addEventListener('load', onLoad, true);
    removers.push(() => {
      doc.removeEventListener('click', onClick);
      doc.removeEventListener('load', onLoad, true);
    });
    for (const frame of Array.from(doc.querySelectorAll('iframe'))) watchFrame(frame);
  }

  watch(root);
  return () => {
    for (const remove of removers.splice(0)) remove();
  };
}
