export { isSafeLink } from './links';
export { escapeHtml } from './escape';
export { linkWebAddresses, splitQuote, textToHtml } from './text';
export type { QuotedLine } from './text';
