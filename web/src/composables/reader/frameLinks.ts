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
