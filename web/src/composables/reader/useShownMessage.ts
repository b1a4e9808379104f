// What the reader's header and toolbar show while the next message is on its
// way: the message on screen. Opened from another message, the new one takes
// over once its document is in the frame, so that the window paints it once,
// header and body together, instead of the new header over the last body and
// then the body; the same while a body is fetched. It waits at most
// `SHOWN_WAIT_MS`: a message that never gets a document (it failed to load, or
// shows as a conversation) is shown as it is, and a closed one goes at once.
import { getCurrentScope, onScopeDispose, shallowRef, watch, type Ref } from 'vue';
import type { Message } from '@/api';
import { afterShown, framedMessage, showsOnScreen, SHOWN_WAIT_MS } from '@/mail/shown';

export function useShownMessage(
  open: () => Message | null,
  conversation: () => boolean,
  loading: () => boolean,
): Readonly<Ref<Message | null>> {
  const shown = shallowRef<Message | null>(open());
  let timer: ReturnType<typeof setTimeout> | undefined;

  watch(
    [open, conversation, framedMessage],
    ([next, inConversation, framed]) => {
      clearTimeout(timer);
      const last = shown.value;
      const takesOver =
        last === null ||
        inConversation ||
        (next === null ? !loading() : next.id === last.id || next.id === framed);
      if (takesOver) {
        shown.value = next;
        return;
      }
      timer = setTimeout(() => (shown.value = open()), SHOWN_WAIT_MS);
    },
    { flush: 'sync' },
  );
  // The list's highlight follows once the message is painted: in the same
  // paint, the two regions far apart would be drawn as one.
  watch(
    shown,
    (message) => {
      const id = message?.id ?? null;
      if (id === null || id !== framedMessage.value) {
        showsOnScreen(id);
        return;
      }
      void afterShown(id).then(() => {
        if (shown.value?.id === id) showsOnScreen(id);
      });
    },
    { immediate: true, flush: 'sync' },
  );
  if (getCurrentScope() !== undefined) onScopeDispose(() => clearTimeout(timer));
  return shown;
}
