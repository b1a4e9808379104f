import { afterEach, describe, expect, it, vi } from 'vitest';
import { effectScope, nextTick, shallowRef } from 'vue';
import type { Message } from '@/api';
import { HOLD_LAST_MS, useShownMessage } from '@/composables/reader/useShownMessage';
import { messageFramed, readerMounted } from '@/mail/shown';

afterEach(() => {
  vi.useRealTimers();
  messageFramed(null);
});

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

describe('the message the reader shows', () => {
  it('stays until the next one is in the frame, also while a body is fetched', async () => {
    vi.useFakeTimers();
    const r = reader(message('a'));
    messageFramed('a');
    r.open.value = message('b');
    await nextTick();
    expect(r.shown.value?.id).toBe('a');
    // The store empties the open message before it marks the load: the reader sees both at once.
    r.open.value = null;
    r.loading.value = true;
    await nextTick();
    expect(r.shown.value?.id).toBe('a');
    r.loading.value = false;
    r.open.value = message('c');
    await nextTick();
    expect(r.shown.value?.id).toBe('a');
    messageFramed('c');
    await nextTick();
    expect(r.shown.value?.id).toBe('c');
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
  ])('changes at once when %s', async (_, change, expected) => {
    const r = reader(message('a'));
    change(r);
    await nextTick();
    expect(r.shown.value?.id ?? null).toBe(expected);
    r.stop();
  });

  it('gives way after a short hold to a message that does not reach the frame, counted from the first open', async () => {
    vi.useFakeTimers();
    const r = reader(message('a'));
    r.open.value = message('b');
    await nextTick();
    await vi.advanceTimersByTimeAsync(HOLD_LAST_MS - 50);
    r.open.value = null;
    r.loading.value = true;
    await nextTick();
    await vi.advanceTimersByTimeAsync(49);
    expect(r.shown.value?.id).toBe('a');
    await vi.advanceTimersByTimeAsync(1);
    // What the store has then: the load of the next body, shown as such.
    expect(r.shown.value).toBeNull();
    r.stop();
  });
});
