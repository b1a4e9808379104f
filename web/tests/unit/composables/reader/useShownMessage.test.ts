import { afterEach, describe, expect, it, vi } from 'vitest';
import { effectScope, shallowRef } from 'vue';
import type { Message } from '@/api';
import { useShownMessage } from '@/composables/reader/useShownMessage';
import { messageFramed, messageShown, openOnScreen, readerMounted, SHOWN_WAIT_MS } from '@/mail/shown';

afterEach(() => vi.useRealTimers());

function message(id: string): Message {
  return { id } as Message;
}

function reader(first: Message | null) {
  const open = shallowRef<Message | null>(first);
  const conversation = shallowRef(false);
  const loading = shallowRef(false);
  const scope = effectScope();
  const unmount = readerMounted();
  const shown = scope.run(() =>
    useShownMessage(
      () => open.value,
      () => conversation.value,
      () => loading.value,
    ),
  )!;
  return {
    open,
    conversation,
    loading,
    shown,
    stop() {
      scope.stop();
      unmount();
    },
  };
}

type Reader = ReturnType<typeof reader>;

describe('the message on screen', () => {
  it('stays until the next one is in the frame, and the list follows once it is painted', async () => {
    vi.useFakeTimers();
    const r = reader(message('a'));
    messageFramed('a');
    r.open.value = message('b');
    expect(r.shown.value?.id).toBe('a');
    r.loading.value = true;
    r.open.value = null;
    expect(r.shown.value?.id).toBe('a');
    r.loading.value = false;
    r.open.value = message('c');
    expect(r.shown.value?.id).toBe('a');
    messageFramed('c');
    expect(r.shown.value?.id).toBe('c');
    expect(openOnScreen('c')).toBe('a');
    messageShown('c');
    await vi.advanceTimersByTimeAsync(0);
    expect(openOnScreen('c')).toBe('c');
    r.stop();
  });

  it.each([
    ['its copy changes (a read mark)', (r: Reader) => (r.open.value = { ...message('a'), seen: true }), 'a'],
    ['it is closed', (r: Reader) => (r.open.value = null), null],
    [
      'the next one shows as a conversation',
      (r: Reader) => {
        r.conversation.value = true;
        r.open.value = message('b');
      },
      'b',
    ],
  ])('changes at once when %s', (_, change, expected) => {
    const r = reader(message('a'));
    change(r);
    expect(r.shown.value?.id ?? null).toBe(expected);
    expect(openOnScreen('x')).toBe(expected);
    r.stop();
  });

  it('gives way after the longest wait to a message that never reaches the frame', async () => {
    vi.useFakeTimers();
    const r = reader(message('a'));
    r.open.value = message('never-framed');
    await vi.advanceTimersByTimeAsync(SHOWN_WAIT_MS - 1);
    expect(r.shown.value?.id).toBe('a');
    await vi.advanceTimersByTimeAsync(1);
    expect(r.shown.value?.id).toBe('never-framed');
    r.stop();
  });

  it('is the open message for the list when no reader is on the page', () => {
    expect(openOnScreen('m1')).toBe('m1');
  });
});
