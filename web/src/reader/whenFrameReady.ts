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
    timer = null;
    if (cancelled) return;
    const doc = frame.contentDocument;
    if (
      doc !== null &&
      doc.body !== null &&
      doc.readyState !== 'loading' &&
      doc.documentElement.getAttribute(DOCUMENT_ATTRIBUTE) === String(revision)
    ) {
      detach = ready(doc);
      return;
    }
    timer = setTimeout(poll, POLL_MS);
  };
  poll();

  return () => {
    cancelled = true;
    if (timer !== null) clearTimeout(timer);
    timer = null;
    detach?.();
    detach = null;
  };
}
