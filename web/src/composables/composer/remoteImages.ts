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

/** HTML out of the editor: every held source back in place. */
export function releaseRemoteImages(html: string): string {
  if (!html.includes(HELD_SOURCE)) return html;
  const body = inertBody(html);
  for (const image of Array.from(body.querySelectorAll(`img[${HELD_SOURCE}]`))) {
    const src = image.getAttribute(HELD_SOURCE) ?? '';
    image.removeAttribute(HELD_SOURCE);
    if (REMOTE_SOURCE.test(src)) image.setAttribute('src', src);
  }
  return body.innerHTML;
}
