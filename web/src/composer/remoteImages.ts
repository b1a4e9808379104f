// The editor lives in the application's own page, so an image put into it
// loads at once: a quoted letter's tracking images would report the reply
// before the user chose to load them. While HTML is in the editor, remote
// sources wait in an attribute of their own; what leaves the editor gets them
// back, so the letter that is saved or sent still shows them.

/** The attribute that holds a remote image source while the HTML is edited. */
export const HELD_SOURCE = 'data-held-src';

const REMOTE_SOURCE = /^\s*https?:\/\//i;

// Changed in an inert document: setting a source there loads nothing.
function inertBody(html: string): HTMLElement {
  return new DOMParser().parseFromString(html, 'text/html').body;
}

/** HTML for the editor: every remote image source moved aside. */
export function holdRemoteImages(html: string): string {
  if (!/<img/i.test(html)) return html;
  const body = inertBody(html);
  let held = false;
  for (const image of Array.from(body.querySelectorAll('img[src]'))) {
    const src = image.getAttribute('src') ?? '';
    if (!REMOTE_SOURCE.test(src)) continue;
    image.setAttribute(HELD_SOURCE, src);
    image.removeAttribute('src');
    held = true;
  }
  return held ? body.innerHTML : html;
}

// An image tag as the HTML serialiser writes it: every attribute value in
// double quotes, and a double quote inside a value written as "&quot;".
const SERIALISED_IMAGE = /<img\b(?:[^>"]|"[^"]*")*>/gi;
const HELD_ATTRIBUTE = new RegExp(`(\\s)${HELD_SOURCE}="`, 'g');

/**
 * HTML out of the editor (serialised by the page): every held source back in
 * place. It runs on each keystroke, so it rewrites the text instead of parsing
 * it; in serialised markup the attribute can only stand inside an image tag.
 */
export function releaseRemoteImages(html: string): string {
  if (!html.includes(HELD_SOURCE)) return html;
  return html.replace(SERIALISED_IMAGE, (tag) => tag.replace(HELD_ATTRIBUTE, '$1src="'));
}
