// What the cleaner made of a body, kept for as long as the body itself is
// kept (the store's copy of the message holds it): a message shown again, as
// `j` and `k` go back and forth, is not cleaned again. It is kept with each of
// its pictures as the cleaner's mark, and the pictures at hand go in as the
// document is built; a picture still on its way keeps its mark for the shown
// document to take when it comes. A body that needs a picture where no mark
// can hold it is cleaned at every build instead.
import { toRaw } from 'vue';
import type { MessageBody } from '@/api';
import { PICTURE_MARKS } from '@/lib/html';
import { createLinkBook, type LinkBook } from './messageLinks';
import type { MessageContent } from './messageContent';

export interface Cleaned {
  content: MessageContent;
  /** The book the content's links were made with; it answers for them whenever the content is shown. */
  links: LinkBook;
}

const cleaned = new WeakMap<object, Map<string, Cleaned>>();

/** An attribute value as the serialiser writes it between double quotes. */
function asWritten(value: string): string {
  return value.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/\u00a0/g, '&nbsp;');
}

/** The content with every picture at hand put where the cleaner marked its place. */
export function withPictures(content: string, urls: ReadonlyMap<string, string>): string {
  let filled = content;
  for (const [contentId, url] of urls) {
    for (const attribute of PICTURE_MARKS) {
      filled = filled.split(` data-quorvelle-${attribute}="${asWritten(contentId)}"`).join(` ${attribute}="${asWritten(url)}"`);
    }
  }
  return filled;
}

/**
 * The cleaned content of `body` for the variant `key` (what else the cleaning
 * depends on), made by `clean` once with every picture left as a mark.
 */
export function cleanedBody(
  body: MessageBody | undefined,
  key: string,
  clean: (links: LinkBook) => MessageContent,
): Cleaned {
  // Kept by the body itself, whether it comes as the store's object or through a reactive proxy of it.
  const raw = body === undefined ? undefined : toRaw(body);
  const kept = raw === undefined ? undefined : cleaned.get(raw)?.get(key);
  if (kept !== undefined) return kept;
  const links = createLinkBook();
  const made = { content: clean(links), links };
  if (raw !== undefined && !made.content.waitsForPictures) {
    const variants = cleaned.get(raw) ?? new Map<string, Cleaned>();
    variants.set(key, made);
    cleaned.set(raw, variants);
  }
  return made;
}
