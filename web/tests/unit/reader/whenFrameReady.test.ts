import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DOCUMENT_ATTRIBUTE } from '@/reader/messageDocument';
import { whenFrameReady } from '@/reader/whenFrameReady';

// A frame whose document the test swaps, as a srcdoc navigation would, in a
// page whose animation frames the test runs.
function fakeFrame(): { frame: HTMLIFrameElement; show(doc: Document | null): void; nextFrame(): void } {
  let current: Document | null = null;
  const frames = new Map<number, FrameRequestCallback>();
  let requests = 0;
  const view = {
    requestAnimationFrame: (callback: FrameRequestCallback) => {
      frames.set(++requests, callback);
      return requests;
    },
    cancelAnimationFrame: (id: number) => frames.delete(id),
  };
  const frame = Object.defineProperties(new EventTarget(), {
    contentDocument: { get: () => current },
    ownerDocument: { value: { defaultView: view } },
  }) as HTMLIFrameElement;
  const nextFrame = () => {
    const due = [...frames.values()];
    frames.clear();
    for (const callback of due) callback(0);
  };
  return { frame, show: (doc) => (current = doc), nextFrame };
}

function built(revision: number | null, readyState: DocumentReadyState = 'complete'): Document {
  const doc = document.implementation.createHTMLDocument('message');
  if (revision !== null) doc.documentElement.setAttribute(DOCUMENT_ATTRIBUTE, String(revision));
  Object.defineProperty(doc, 'readyState', { value: readyState });
  return doc;
}

// The frame's document between two builds: finished, but with nothing in it yet.
function rootless(): Document {
  const doc = built(null);
  doc.removeChild(doc.documentElement);
  return doc;
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('whenFrameReady', () => {
  it.each([
    ['no document yet', () => null],
    ['a document without a root element', rootless],
    ['the document of the previous build', () => built(1)],
    ['the right build still loading', () => built(2, 'loading')],
    ['a document of ours without a revision', () => built(null)],
  ])('keeps waiting through %s, then attaches the right build once', (_label, before) => {
    const { frame, show, nextFrame } = fakeFrame();
    const ready = vi.fn(() => () => {});
    show(before());
    whenFrameReady(frame, 2, ready);
    vi.advanceTimersByTime(200);
    nextFrame();
    expect(ready).not.toHaveBeenCalled();

    const doc = built(2);
    show(doc);
    vi.advanceTimersByTime(200);
    expect(ready).toHaveBeenCalledTimes(1);
    expect(ready).toHaveBeenCalledWith(doc);
    // Attached: nothing polls any more, and no animation frame is asked for.
    expect(vi.getTimerCount()).toBe(0);
    ready.mockClear();
    nextFrame();
    expect(ready).not.toHaveBeenCalled();
  });

  it('stops polling when cancelled before the build shows, and never attaches it', () => {
    const { frame, show } = fakeFrame();
    const ready = vi.fn(() => () => {});
    show(rootless());
    const cancel = whenFrameReady(frame, 3, ready);
    vi.advanceTimersByTime(100);
    cancel();
    expect(vi.getTimerCount()).toBe(0);
    show(built(3));
    vi.advanceTimersByTime(500);
    expect(ready).not.toHaveBeenCalled();
  });

  it('detaches what it attached exactly once', () => {
    const { frame, show } = fakeFrame();
    const detach = vi.fn();
    show(built(4));
    const cancel = whenFrameReady(frame, 4, () => detach);
    expect(detach).not.toHaveBeenCalled();
    cancel();
    cancel();
    expect(detach).toHaveBeenCalledTimes(1);
  });

  it('attaches at the frame\'s load, without waiting for the next look', () => {
    const { frame, show } = fakeFrame();
    const ready = vi.fn(() => () => {});
    show(built(1));
    whenFrameReady(frame, 2, ready);
    show(built(2));
    frame.dispatchEvent(new Event('load'));
    expect(ready).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(200);
    frame.dispatchEvent(new Event('load'));
    expect(ready).toHaveBeenCalledTimes(1);
  });

  it('attaches at the page\'s next animation frame, before the engine paints the new document', () => {
    const { frame, show, nextFrame } = fakeFrame();
    const ready = vi.fn(() => () => {});
    show(built(1));
    whenFrameReady(frame, 2, ready);
    nextFrame();
    show(built(2));
    expect(ready).not.toHaveBeenCalled();
    nextFrame();
    expect(ready).toHaveBeenCalledTimes(1);
  });
});
