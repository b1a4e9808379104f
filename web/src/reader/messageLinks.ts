// Links of a shown message. A received address never stands in a link's
// `href`: the engine would resolve its host, prefetch it on hover or press,
// or follow it by itself (a middle click, a link in a shadow root, the web
// view's own handling of a frame). Each link gets an inert address instead,
// naming a token of this book, and only the page turns a token back into the
// address, through the reader's rule of what opens.
import { linkToOpen } from './frameLinks';

const INERT_PREFIX = 'about:blank#quorvelle-link-';
const TOKEN = /^about:blank#quorvelle-link-([0-9a-f]{32})$/;

export interface LinkBook {
  /**
   * The inert `href` for a received address, or null for a link that must not
   * stay one (a scheme the reader does not open). A relative address gets an
   * inert `href` that opens nothing: the link keeps its look, as a browser
   * shows it, and the frame has nothing to resolve it against.
   */
  linkFor(address: string): string | null;
  /** Whether an `href` is an inert address of this book. */
  isOwnLink(href: string): boolean;
  /** The address an inert `href` of this book stands for, already checked by the reader's rule. */
  addressOf(href: string): string | null;
}

function newToken(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// An address parser drops tabs and line breaks anywhere and blanks or control
// characters in front, so what remains decides whether a scheme is named.
const TABS_AND_BREAKS = /[\t\n\r]/g;
// eslint-disable-next-line no-control-regex -- control characters are what it strips
const LEADING_NOISE = /^[\u0000-\u0020]+/;
const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

/** Whether an address names no scheme of its own (a path, a host without a scheme, a fragment). */
export function isRelativeAddress(address: string): boolean {
  return !SCHEME.test(address.replace(TABS_AND_BREAKS, '').replace(LEADING_NOISE, ''));
}

export function createLinkBook(): LinkBook {
  // Token → the address it opens, or null for a relative link, which opens nothing.
  const addresses = new Map<string, string | null>();
  const tokenOf = (href: string) => TOKEN.exec(href)?.[1] ?? null;
  return {
    linkFor(address) {
      const allowed = linkToOpen(address);
      if (allowed === null && !isRelativeAddress(address)) return null;
      const token = newToken();
      addresses.set(token, allowed);
      return `${INERT_PREFIX}${token}`;
    },
    isOwnLink(href) {
      const token = tokenOf(href);
      return token !== null && addresses.has(token);
    },
    addressOf(href) {
      const token = tokenOf(href);
      return token === null ? null : (addresses.get(token) ?? null);
    },
  };
}

// The books of the documents shown right now: in the desktop shell a followed
// link reaches the page through the shell, naming only the inert address.
const shown = new Set<LinkBook>();

/** Makes a book's links answer to the shell's hand-over until the remover is called. */
export function showLinkBook(book: LinkBook): () => void {
  shown.add(book);
  return () => {
    shown.delete(book);
  };
}

/** Whether an address is an inert link address at all (of a shown book or not). */
export function isInertLink(href: string): boolean {
  return TOKEN.test(href);
}

/** The address behind an inert link of a shown document, or null. */
export function shownLinkAddress(href: string): string | null {
  for (const book of shown) {
    const address = book.addressOf(href);
    if (address !== null) return address;
  }
  return null;
}
