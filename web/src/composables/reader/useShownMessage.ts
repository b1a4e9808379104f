// The message the reader shows, header and body. While the next message's
// body is fetched, the last one stays for at most `HOLD_LAST_MS`: an answer
// that comes in time then replaces it in one paint, with no spinner painted
// and taken away in between. After that, or when the reader shows a
// conversation, a failure or nothing, it shows what the store has at once.
// Whether it shows that a message is loading follows the same moment.
import { getCurrentScope, onScopeDispose, readonly, shallowRef, watch, type Ref } from 'vue';
import type { Message } from '@/api';

/** How long the reader keeps the last message on screen while the next one is on its way. */
export const HOLD_LAST_MS = 150;

export function useShownMessage(
  open: () => Message | null,
  loading: () => boolean,
  conversation: () => boolean,
): Readonly<Ref<Message | null>> {
  const shown = shallowRef<Message | null>(open());
  let timer: ReturnType<typeof setTimeout> | undefined;

  const show = (message: Message | null) => {
    clearTimeout(timer);
    timer = undefined;
    shown.value = message;
  };

  watch(
    [open, loading, conversation],
    ([next, isLoading, inConversation]) => {
      if (next !== null || !isLoading || shown.value === null || inConversation) {
        show(next);
        return;
      }
      // The wait runs from the first open after the shown message, not from each later change.
      timer ??= setTimeout(() => show(open()), HOLD_LAST_MS);
    },
    // Before the reader renders, with the store's open settled: an open sets
    // the message and its loading flag one after the other.
    { flush: 'pre' },
  );
  if (getCurrentScope() !== undefined) onScopeDispose(() => clearTimeout(timer));
  return shown;
}

/**
 * Whether the reader shows that a message is loading: once it has loaded for
 * `HOLD_LAST_MS`, so that an answer in time goes straight from what was on
 * screen (the last message, or the reader's empty state) to the message,
 * without a spinner painted and taken away in between.
 */
export function useLoadingShown(loading: () => boolean): Readonly<Ref<boolean>> {
  const due = shallowRef(false);
  let timer: ReturnType<typeof setTimeout> | undefined;
  watch(
    loading,
    (isLoading) => {
      clearTimeout(timer);
      timer = undefined;
      if (!isLoading) due.value = false;
      else
        timer = setTimeout(() => {
          due.value = true;
        }, HOLD_LAST_MS);
    },
    { immediate: true, flush: 'pre' },
  );
  if (getCurrentScope() !== undefined) onScopeDispose(() => clearTimeout(timer));
  return readonly(due);
}
