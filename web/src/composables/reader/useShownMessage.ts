// The message the reader shows, header and body: the open one once its
// document is in the frame. Opened from another message, the next one takes
// over when its frame takes up its document, at the animation frame before
// that document is painted, so the window paints the open once, header and
// body together, not the new header over the last body and then the body.
// While a body is fetched the last message stays for at most `HOLD_LAST_MS`;
// after that, or when the next message gets no document of its own (a
// conversation, a load that failed, the reader closed), the reader shows what
// the store has at once. (The list's highlight of a held message follows after
// the paint: `holdHighlight`.)
import { getCurrentScope, onScopeDispose, shallowRef, watch, type Ref } from 'vue';
import type { Message } from '@/api';
import { framedMessage } from '@/mail/shown';

/** How long the reader keeps the last message on screen while the next one is on its way. */
export const HOLD_LAST_MS = 150;

export function useShownMessage(
  open: () => Message | null,
  conversation: () => boolean,
  loading: () => boolean,
): Readonly<Ref<Message | null>> {
  const shown = shallowRef<Message | null>(open());
  let timer: ReturnType<typeof setTimeout> | undefined;

  const show = (message: Message | null) => {
    clearTimeout(timer);
    timer = undefined;
    shown.value = message;
  };

  watch(
    [open, conversation, loading, framedMessage],
    ([next, inConversation, isLoading, framed]) => {
      const last = shown.value;
      const takesOver =
        last === null || inConversation || (next === null ? !isLoading : next.id === last.id || next.id === framed);
      if (takesOver) {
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
