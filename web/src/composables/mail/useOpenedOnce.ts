import { ref, watch, type Ref } from 'vue';

/**
 * True from the first time `open` is true on. A dialog mounted only then costs
 * the page's start nothing, and staying mounted afterwards keeps what it holds
 * (a letter being written, a tab's state) and its closing animation.
 */
export function useOpenedOnce(open: () => boolean): Readonly<Ref<boolean>> {
  const opened = ref(open());
  if (!opened.value) {
    const stop = watch(
      open,
      (now) => {
        if (!now) return;
        opened.value = true;
        stop();
      },
      // In step with the flag, so the dialog renders in the same update that opens it.
      { flush: 'sync' },
    );
  }
  return opened;
}
