import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DOCUMENT_ATTRIBUTE } from '@/reader/messageDocument';
import { whenFrameReady } from '@/reader/whenFrameReady';

// A frame whose document the test swaps, as a srcdoc navigation would.
function fakeFrame(): { frame: HTMLIFrameElement; show(doc: Document | null): void } {
  let current: Document | null = null;
  const frame = {
    get contentDocument() {
      return current;
    },
  } as unknown as HTMLIFrameElement;
  return { frame, show: (doc) => (current = doc) };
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
    const { frame, show } = fakeFrame();
    const ready = vi.fn(() => () => {});
    show(before());
    whenFrameReady(frame, 2, ready);
    vi.advanceTimersByTime(200);
    expect(ready).not.toHaveBeenCalled();

    const doc = built(2);
    show(doc);
    vi.advanceTimersByTime(200);
    expect(ready).toHaveBeenCalledTimes(1);
    expect(ready).toHaveBeenCalledWith(doc);
    // Attached: nothing polls any more.
    expect(vi.getTimerCount()).toBe(0);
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
});
