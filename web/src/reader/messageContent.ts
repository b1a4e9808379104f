// What the message document shows of a body. Received HTML is cleaned; a body
// the cleaner cannot take is shown as the message's plain-text part, or else
// as the text its markup shows, so that no message ever leaves the reader
// empty and no error escapes into the reader. HTML that shows nothing at all
// gives way to a plain-text part that has something to say.
import { cleanReceivedHtml, escapeHtml, receivedText, type BodyAttributes, type ReceivedOptions } from '@/lib/html';
import type { MessageBody } from '@/api';
import { hasHtml, PLAIN_CLASS } from './messageDocument';
import { renderPlainTextParts } from './plainText';

export interface MessageContent {
  /** The card's content. */
  content: string;
  /** The look of the received `<body>` for the document's body (empty for text). */
  bodyStyle: string;
  /** The received `<body>`'s class, id, dir and lang, cleaned, for the document's body (none for text). */
  bodyAttributes: BodyAttributes;
  /** Whether the content is the sender's HTML (not text). */
  html: boolean;
  /** Whether a picture still on its way can only be shown by building the document again. */
  waitsForPictures: boolean;
  /** A long text's later parts, each written when asked for, to append inside the content's box once its first screen is shown. */
  rest?: (() => string)[];
}

export function messageContent(
  body: Partial<MessageBody> | undefined,
  options: ReceivedOptions,
  onFailure: (error: unknown) => void,
): MessageContent {
  const html = body?.html ?? '';
  let text = body?.text ?? '';
  if (hasHtml(html)) {
    try {
      const cleaned = cleanReceivedHtml(html, options);
      if (cleaned.showsSomething || text.trim() === '') {
        return {
          content: cleaned.content,
          bodyStyle: cleaned.bodyStyle,
          bodyAttributes: cleaned.bodyAttributes,
          html: true,
          waitsForPictures: cleaned.waitsForPictures,
        };
      }
    } catch (error) {
      onFailure(error);
      if (text.trim() === '') text = receivedText(html);
    }
  }
  try {
    // Escaped and linked by its own rules, text is safe without the HTML
    // cleaner, whose parses would cost a large text seconds.
    // A long one is shown a part at a time, so its first screen does not wait for the whole layout.
    const { first, rest } = renderPlainTextParts(text, options.linkFor);
    return { content: first, bodyStyle: '', bodyAttributes: {}, html: false, waitsForPictures: false, ...(rest.length > 0 ? { rest } : {}) };
  } catch (error) {
    onFailure(error);
    // Without its links the text is still shown.
    return { content: `<div class="${PLAIN_CLASS}">${escapeHtml(text)}</div>`, bodyStyle: '', bodyAttributes: {}, html: false, waitsForPictures: false };
  }
}

const reported = new Set<string>();
const REPORTED_AT_MOST = 200;

/** Logs that a message's body was shown as text, once per message however often its document is rebuilt. */
export function reportUnshownBody(messageId: string, error: unknown): void {
  if (reported.has(messageId)) return;
  if (reported.size >= REPORTED_AT_MOST) reported.clear();
  reported.add(messageId);
  console.warn(`Message ${messageId}: its HTML could not be shown, showing its text`, error);
}
