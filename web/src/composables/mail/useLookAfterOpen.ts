// What a row of the list or a count shows, held while the message opened last
// is on its way to the screen. WebKit lays out one changed box of the page on
// its own (the list's scroller, its header, the sidebar's folders, the
// reader's toolbar and its scroller are each contained, `.own-layout`), but
// two boxes changed in one frame are laid out from the page's root, and
// without a GPU the whole window is then repainted: 15-30 ms. A read mark
// restyles its row and moves the counts of the list and of the sidebar; shown
// in the frame of a key, or in the one that paints the message it opened, they
// would hold that message back by a frame or two. Held, the row changes once
// the message is on screen, and each count a painted frame after the one
// before it.
import { onScopeDispose, shallowRef, watch, type Ref } from 'vue';
import { openOnItsWay, readerOnPage } from '@/mail/shown';

export interface LookOptions {
  /**
   * Frames painted between the row's change and this one, so that another
   * box (the list's header, the sidebar) changes in a frame of its own.
   */
  framesBehind?: number;
}

/** `source`'s value, held while an opened message is on its way to the screen (at once without a reader). */
export function useLookAfterOpen<T>(source: () => T, options: LookOptions = {}): Readonly<Ref<T>> {
  const shown = shallowRef(source());
  let frame = 0;

  const cancel = () => {
    if (frame !== 0) cancelAnimationFrame(frame);
    frame = 0;
  };

  const apply = () => {
    cancel();
    const behind = options.framesBehind ?? 0;
    if (behind === 0 || !readerOnPage()) {
      shown.value = source();
      return;
    }
    // A frame's callbacks run before it is painted: one more frame to be past it.
    let left = behind + 1;
    const step = () => {
      left -= 1;
      if (left > 0) {
        frame = requestAnimationFrame(step);
        return;
      }
      frame = 0;
      shown.value = source();
    };
    frame = requestAnimationFrame(step);
  };

  watch([source, openOnItsWay], ([, waiting]) => {
    if (!waiting) apply();
  });
  onScopeDispose(cancel);
  return shown;
}
