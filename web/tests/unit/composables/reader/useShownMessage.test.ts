// The reader keeps the last message up while the next one's body is fetched,
// but never for longer than a moment, never for a conversation and never over a failure.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { effectScope, nextTick, ref } from 'vue';
import type { Message } from '@/api';
import { HOLD_LAST_MS, useLoadingShown, useShownMessage } from '@/composables/reader/useShownMessage';

const letter = (id: string) => ({ id }) as Message;

function setup(first: Message | null, conversation = false) {
  const open = ref<Message | null>(first);
  const loading = ref(false);
  const scope = effectScope();
  const shown = scope.run(() => useShownMessage(() => open.value, () => loading.value, () => conversation))!;
  return { open, loading, shown, scope };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('useShownMessage', () => {
  it('keeps the last message while the next is fetched, and shows the next when it comes', async () => {
    const { open, loading, shown } = setup(letter('a'));
    open.value = null;
    loading.value = true;
    await nextTick();
    expect(shown.value?.id).toBe('a');
    vi.advanceTimersByTime(HOLD_LAST_MS - 10);
    open.value = letter('b');
    loading.value = false;
    await nextTick();
    expect(shown.value?.id).toBe('b');
  });

  it('gives up the last message once the fetch takes longer than the hold', async () => {
    const { open, loading, shown } = setup(letter('a'));
    open.value = null;
    loading.value = true;
    await nextTick();
    vi.advanceTimersByTime(HOLD_LAST_MS);
    expect(shown.value).toBeNull();
  });

  it.each<[string, boolean, (state: { open: { value: Message | null }; loading: { value: boolean } }) => void]>([
    ['a failed load', false, (state) => { state.open.value = null; state.loading.value = false; }],
    ['a message held by the store', false, (state) => { state.open.value = letter('b'); }],
    ['a conversation on screen', true, (state) => { state.open.value = null; state.loading.value = true; }],
  ])('shows what the store has at once after %s', async (_, conversation, change) => {
    const state = setup(letter('a'), conversation);
    change(state);
    await nextTick();
    expect(state.shown.value).toBe(state.open.value);
  });
});

describe('useLoadingShown', () => {
  it('shows a load only once it has lasted the hold, and no longer once it ends', async () => {
    const loading = ref(false);
    const scope = effectScope();
    const shown = scope.run(() => useLoadingShown(() => loading.value))!;
    loading.value = true;
    await nextTick();
    vi.advanceTimersByTime(HOLD_LAST_MS - 1);
    expect(shown.value).toBe(false);
    // An answer in time: nothing was shown, and the next load waits the whole hold again.
    loading.value = false;
    await nextTick();
    loading.value = true;
    await nextTick();
    vi.advanceTimersByTime(HOLD_LAST_MS - 1);
    expect(shown.value).toBe(false);
    vi.advanceTimersByTime(1);
    expect(shown.value).toBe(true);
    loading.value = false;
    await nextTick();
    expect(shown.value).toBe(false);
    scope.stop();
  });
});
