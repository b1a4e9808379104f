// The next message shown in the frame's live document rather than in a new
// one. A new document costs the engine a navigation, a load and a first paint
// of its own after the page's; content put into the live document is painted
// with the page, in the frame the key asked for.
//
// The live document keeps its head: its policy was read when the document was
// parsed, and a policy inserted later would be added to it, never replace it.
// So the content moves only into a document of the same policy; the reader's
// own style sheet is taken over, the rest of the head is the same for every
// message. Everything else takes a new document (`buildMessageDocument`).
import { CARD_ELEMENT, DOCUMENT_ATTRIBUTE, bodyAttributesOf, cardStyle, contentSecurityPolicy, documentStyle, type DocumentOptions } from './messageDocument';

function policyOf(doc: Document): string | null {
  return doc.head?.querySelector('meta[http-equiv="Content-Security-Policy" i]')?.getAttribute('content') ?? null;
}

/**
 * Shows the document `options` describe in `live`, in place of what it shows,
 * when `live` is a message document of the same policy; answers false, leaving
 * `live` as it was, when the content needs a document of its own. The content
 * is parsed as the body of a new document would parse it (inside the card),
 * and nothing of it runs: markup put in this way never runs scripts, and the
 * frame's sandbox runs none at all.
 */
export function replaceDocumentContent(live: Document, options: DocumentOptions): boolean {
  const root = live.documentElement;
  const head = live.head;
  const style = head?.querySelector('style') ?? null;
  if (root === null || head === null || style === null || live.body === null || live.readyState === 'loading') return false;
  if (!root.hasAttribute(DOCUMENT_ATTRIBUTE) || policyOf(live) !== contentSecurityPolicy(options.remoteImages)) return false;

  const sheet = documentStyle(options.dark, options.card);
  if (style.textContent !== sheet) style.textContent = sheet;
  const card = live.createElement(CARD_ELEMENT);
  card.setAttribute('style', cardStyle(options.card));
  card.innerHTML = options.content;
  const body = live.body;
  // The body stands for the received one: it carries this message's
  // attributes and no other's, in the order a new document writes them.
  const wanted = bodyAttributesOf(options);
  const present = Array.from(body.attributes, (attribute) => [attribute.name, attribute.value]);
  if (present.length !== wanted.length || present.some(([name, value], at) => name !== wanted[at]![0] || value !== wanted[at]![1])) {
    for (const [name] of present) body.removeAttribute(name!);
    for (const [name, value] of wanted) body.setAttribute(name, value);
  }
  body.replaceChildren(card);
  root.setAttribute(DOCUMENT_ATTRIBUTE, String(options.revision));
  return true;
}
