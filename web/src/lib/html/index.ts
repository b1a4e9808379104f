export { isSafeLink } from './links';
export { escapeHtml } from './escape';
export { sanitizeHtml } from './sanitize';
export { htmlToText } from './toText';
export { linkWebAddresses, splitQuote, textToHtml } from './text';
export type { QuotedLine } from './text';
export { cleanReceivedHtml, imageAddress, INLINE_IMAGE_TYPE, styleImages } from './received';
export type { ReceivedOptions } from './received';
