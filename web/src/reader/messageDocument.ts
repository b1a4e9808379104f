// The document a received body is shown in. Received HTML is hostile: the
// frame's sandbox and this document's policy keep its scripts, forms, frames,
// plug-ins and outside resources away; the cleaner (`cleanReceivedHtml`) takes
// out what they cannot stop, and the document itself refuses to fetch ahead.
import { BODY_ATTRIBUTES, CARD_ELEMENT, escapeHtml, type BodyAttributes } from '@/lib/html';
import { brand } from '@/platform';

export const DOCUMENT_ATTRIBUTE = 'data-quorvelle-document';

// The box that holds the content (the body's only child) is an element of the
// reader's own: no sender's `div`, class or attribute selector names it, and
// what the rest can name (`*`, `body > *`, `:not(:defined)`) is held off by
// its own style attribute, which outweighs every rule of a style sheet. So a
// sender's rules style the sender's boxes, as in a browser, never the card.
export { CARD_ELEMENT };
/** The class of a plain-text body's box (a name no template uses). */
export const PLAIN_CLASS = 'quorvelle-plain';

/** The document's content security policy; remote images only with consent. */
export function contentSecurityPolicy(remoteImages: boolean): string {
  return (
    `default-src 'none'; img-src ${remoteImages ? '* data: blob:' : 'data: blob:'}; ` +
    "style-src 'unsafe-inline'; font-src data:; media-src 'none'; form-action 'none'; base-uri 'none'"
  );
}

/** Whether the body holds more than white space. */
export function hasHtml(html: string | null | undefined): boolean {
  return (html ?? '').trim() !== '';
}

// A reference that the strict policy refuses and consent would load: a web or
// protocol-relative address in any image-bearing attribute (picture sources,
// responsive sets, video posters, legacy table backgrounds), in an SVG image,
// or in CSS. `srcset` lists candidates, so any of them counts. Text that only
// looks like one shows a banner in vain, which is the safe way to be wrong.
const REMOTE = '(?:https?:|\\/\\/)';
const REMOTE_PATTERNS: readonly RegExp[] = [
  new RegExp(`\\b(?:src|poster|background)\\s*=\\s*["']?\\s*${REMOTE}`, 'i'),
  new RegExp(`\\bsrcset\\s*=\\s*(?:["']?\\s*|"[^"]*[\\s,]|'[^']*[\\s,]|[^\\s>"']*,)${REMOTE}`, 'i'),
  new RegExp(`<(?:image|feimage)\\b[^<]*?\\b(?:xlink:)?href\\s*=\\s*["']?\\s*${REMOTE}`, 'i'),
  new RegExp(`\\b(?:url|image-set|image)\\(\\s*["']?\\s*${REMOTE}`, 'i'),
];

/** Whether the HTML body refers to remote images, which stay blocked until the user allows them. */
export function hasRemoteContent(html: string | null | undefined): boolean {
  const text = html ?? '';
  return REMOTE_PATTERNS.some((pattern) => pattern.test(text));
}

export interface DocumentOptions {
  /** The cleaned body, or the rendered plain text; inserted as it is. */
  content: string;
  revision: number;
  remoteImages: boolean;
  dark: boolean;
  /** HTML mail in the dark theme sits on a white card in light colours. */
  card: boolean;
  /** Declarations that give the body the look of the received one (its colours, background and style). */
  bodyStyle?: string;
  /** The received body's class, id, dir and lang, cleaned, for the sender's selectors that name them. */
  bodyAttributes?: BodyAttributes;
}

/**
 * The card's own style attribute. Every property a sender's rule could set on
 * it goes back to what the engine gives an element of no style (inherited
 * ones inherit, so the body's look still reaches the content), and the
 * card's box is set over that, all of it important: only a style attribute
 * outweighs an important rule of a style sheet, in a layer or not.
 */
export function cardStyle(card: boolean): string {
  const box = [
    'all: revert',
    'display: block',
    'box-sizing: border-box',
    'max-width: 100%',
    'overflow-x: auto',
    ...(card ? ['background: #fff', 'border-radius: 10px', 'padding: 16px 18px'] : ['padding: 2px 0 8px']),
  ];
  return box.map((declaration) => `${declaration} !important;`).join(' ');
}

/** The reader's own style sheet of the document, which depends only on the theme and the card. */
export function documentStyle(dark: boolean, card: boolean): string {
  const darkColours = dark && !card;
  const pick = (ifDark: string, otherwise: string) => (darkColours ? ifDark : otherwise);
  const rules = [
    `:root { color-scheme: ${pick('dark', 'light')}; --link: ${pick(brand.colors.accentTextDark, brand.colors.accentText)}; }`,
    'html { margin: 0; padding: 0; background: transparent; }',
    'body { margin: 0; font: 14px/1.5 -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, Helvetica, Arial, sans-serif; ' +
      `color: ${pick('#e8e8ea', '#1d1d1f')}; word-wrap: break-word; overflow-wrap: anywhere; background: transparent; }`,
    // A style attribute does not reach the card's generated content. An
    // important rule in a layer outweighs every important rule outside it and
    // in any layer named later, so this one, in the document's first layer,
    // outweighs a sender's `*::before`, in a layer or not.
    `@layer ${CARD_ELEMENT} { ${CARD_ELEMENT}::before, ${CARD_ELEMENT}::after { content: none !important; } }`,
    // Rules for the sender's own markup weigh no more than one element name
    // (`:where` adds nothing), so the sender's own style sheets, which come
    // later, win over them.
    'a { color: var(--link); }',
    'img { max-width: 100%; }',
    // A picture narrowed to fit keeps the shape its sender gave it (the
    // cleaner writes that shape as its aspect ratio), not its own: a 600 × 1
    // rule made of a 1 × 1 picture stays a line, a spacer keeps its height.
    'img:where([style*="aspect-ratio"]) { height: auto; }',
    'table { max-width: 100%; }',
    'pre { white-space: pre-wrap; }',
    `.${PLAIN_CLASS} { white-space: pre-wrap; font-size: 14px; }`,
    // Quoted text in the reader's look, unless the sender gave the quote a look of its own.
    `blockquote:where(:not([style], [class])) { margin: 0 0 0 2px; padding-left: 12px; border-left: 2px solid ${pick('#4a4a4f', '#d0d0d5')}; color: ${pick(
      '#b0b0b5',
      '#5a5a60',
    )}; }`,
  ];
  return `\n${rules.join('\n')}\n`;
}

/** The body's style attribute value, or null for none. */
export function bodyStyleOf(options: Pick<DocumentOptions, 'bodyStyle'>): string | null {
  return options.bodyStyle === undefined || options.bodyStyle === '' ? null : options.bodyStyle;
}

/** The body's attributes in the order the document writes them: the received body's, then its look. */
export function bodyAttributesOf(options: Pick<DocumentOptions, 'bodyStyle' | 'bodyAttributes'>): Array<[string, string]> {
  const written: Array<[string, string]> = [];
  for (const name of BODY_ATTRIBUTES) {
    const value = options.bodyAttributes?.[name];
    if (value !== undefined) written.push([name, value]);
  }
  const style = bodyStyleOf(options);
  if (style !== null) written.push(['style', style]);
  return written;
}

/** The complete document for the frame's `srcdoc`. */
export function buildMessageDocument(options: DocumentOptions): string {
  const policy = contentSecurityPolicy(options.remoteImages);
  return (
    `<!doctype html><html ${DOCUMENT_ATTRIBUTE}="${options.revision}"><head>` +
    `<meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="${policy}">` +
    // The policy governs fetches, not the engine's guesses: no host a message
    // names is looked up or connected to ahead, and no image names the reader.
    `<meta http-equiv="x-dns-prefetch-control" content="off"><meta name="referrer" content="no-referrer">` +
    // A followed link asks for a new window rather than navigating this frame:
    // where the page's click listener cannot run (WebKit runs none in a frame
    // sandboxed without scripts), the desktop shell refuses that window and
    // hands the link to the page, while the page's frame policy would stop a
    // navigation of the frame before the shell hears of it.
    `<base target="_blank">\n` +
    `<style>${documentStyle(options.dark, options.card)}</style></head>` +
    `<body${bodyAttributesOf(options)
      .map(([name, value]) => ` ${name}="${escapeHtml(value)}"`)
      .join('')}><${CARD_ELEMENT} style="${cardStyle(options.card)}">${options.content}</${CARD_ELEMENT}></body></html>`
  );
}
