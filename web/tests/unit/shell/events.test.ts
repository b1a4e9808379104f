import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { OPEN_URL_EVENT, onOpenUrl } from '@/shell/deepLink';
import { FOCUS_CHANGED_EVENT, onFocusChanged, onResized, RESIZED_EVENT } from '@/shell/window';
import { type FakeBridge, installFakeBridge, removeFakeBridge } from './fakeBridge';

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge();
});

afterEach(() => {
  removeFakeBridge();
});

describe('shell events', () => {
  type Subscribe = (handler: (value: unknown) => void) => Promise<() => void>;
  const cases: { what: string; event: string; subscribe: Subscribe; payload: unknown; expected: unknown }[] = [
    {
      what: 'resizes',
      event: RESIZED_EVENT,
      subscribe: (handler) => onResized(handler),
      payload: { width: 1200, height: 780 },
      expected: { width: 1200, height: 780 },
    },
    {
      what: 'focus changes',
      event: FOCUS_CHANGED_EVENT,
      subscribe: (handler) => onFocusChanged(handler),
      payload: false,
      expected: false,
    },
    {
      what: 'opened links',
      event: OPEN_URL_EVENT,
      subscribe: (handler) => onOpenUrl(handler),
      payload: ['quorvelle://compose'],
      expected: ['quorvelle://compose'],
    },
    {
      what: 'opened links, without what is not a text',
      event: OPEN_URL_EVENT,
      subscribe: (handler) => onOpenUrl(handler),
      payload: ['mailto:x@example.com', 3],
      expected: ['mailto:x@example.com'],
    },
  ];

  it.each(cases)('hands $what to the handler until it is stopped', async ({ event, subscribe, payload, expected }) => {
    const handler = vi.fn();
    const stop = await subscribe(handler);
    expect(bridge.listen).toHaveBeenCalledWith(event, expect.any(Function));

    bridge.dispatch(event, payload);
    bridge.dispatch('some-other-event', payload);
    expect(handler).toHaveBeenCalledTimes(1);
    expect(handler).toHaveBeenCalledWith(expected);

    stop();
    await Promise.resolve();
    bridge.dispatch(event, payload);
    expect(handler).toHaveBeenCalledTimes(1);
    expect(bridge.listenerCount(event)).toBe(0);
  });
});
