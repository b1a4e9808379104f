import { DOCUMENT_ATTRIBUTE } from './messageDocument';

const POLL_MS = 16;

export type Detach = () => void;

/**
 * Waits until the frame shows the document of `revision`, then calls `ready`
 * once with it. The cancel operation stops waiting, or detaches what `ready` attached.
 *
 * Besides the poll, the frame is looked at when it has loaded and at each of
 * the page's animation frames: a document that came in since the last look is
 * taken up before the engine paints it, so that what `ready` changes on the
 * page is painted together with it.
 */
export function whenFrameReady(
  frame: HTMLIFrameElement,
  revision: number,
  ready: (document: Document) => Detach,
): () => void {
  let detach: Detach | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let frameRequest: number | null = null;
  let waiting = true;
  const view = frame.ownerDocument?.defaultView ?? null;

  const stop = () => {
    waiting = false;
    if (timer !== null) clearTimeout(timer);
    timer = null;
    if (frameRequest !== null) view?.cancelAnimationFrame(frameRequest);
    frameRequest = null;
    frame.removeEventListener('load', look);
  };

  function look(): boolean {
    if (!waiting) return false;
    const doc = frame.contentDocument;
    if (
      doc === null ||
      doc.body === null ||
      doc.readyState === 'loading' ||
      doc.documentElement.getAttribute(DOCUMENT_ATTRIBUTE) !== String(revision)
    ) {
      return false;
    }
    stop();
    detach = ready(doc);
    return true;
  }

  const poll = () => {
    timer = null;
    if (!look()) timer = setTimeout(poll, POLL_MS);
  };
  const onFrame = () => {
    frameRequest = null;
    if (!look() && waiting && view !== null) frameRequest = view.requestAnimationFrame(onFrame);
  };

  frame.addEventListener('load', look);
  poll();
  if (waiting && view !== null && typeof view.requestAnimationFrame === 'function') {
    frameRequest = view.requestAnimationFrame(onFrame);
  }

  return () => {
    stop();
    detach?.();
    detach = null;
  };
}
