export { isSafeLink } from './links';
export { escapeHtml } from './escape';
export { sanitizeHtml } from './sanitize';
export { htmlToText } from './toText';
export { linkWebAddresses, splitQuote, textToHtml } from './text';
export type { QuotedLine } from './text';
export { BODY_ATTRIBUTES, CARD_ELEMENT, cleanReceivedHtml, imageAddress, INLINE_IMAGE_TYPE, LATER_MARK, PICTURE_MARKS, receivedText, styleImages, UncleanableHtmlError } from './received';
export type { BodyAttributes, ReceivedHtml, ReceivedOptions } from './received';
