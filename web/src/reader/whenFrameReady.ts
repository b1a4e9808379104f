import { DOCUMENT_ATTRIBUTE } from './messageDocument';

const POLL_MS = 16;

export type Detach = () => void;

/**
 * Waits until the frame shows the document of `revision`, then calls `ready`
 * once with it. The cancel operation stops waiting, or detaches what `ready` attached.
 */
export function whenFrameReady(
  frame: HTMLIFrameElement,
  revision: number,
  ready: (document: Document) => Detach,
): () => void {
  let detach: Detach | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let cancelled = false;

  const poll = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    if (cancelled || detach !== null) return;
    const doc = frame.contentDocument;
    if (
      doc !== null &&
      doc.body !== null &&
      doc.readyState !== 'loading' &&
      doc.documentElement.getAttribute(DOCUMENT_ATTRIBUTE) === String(revision)
    ) {
      frame.removeEventListener('load', poll);
      detach = ready(doc);
      return;
    }
    timer = setTimeout(poll, POLL_MS);
  };
  // The frame's load comes in the same task as its document's, before the
  // frame is painted with it; the timer covers a document that has parsed but
  // waits for a picture, so that the document is not left unmeasured.
  frame.addEventListener('load', poll);
  poll();

  return () => {
    cancelled = true;
    frame.removeEventListener('load', poll);
    if (timer !== null) clearTimeout(timer);
    timer = null;
    detach?.();
    detach = null;
  };
}
