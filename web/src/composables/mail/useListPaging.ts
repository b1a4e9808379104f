// Infinite scrolling wired to the page: the sentinel below the rows, watched
// by an intersection observer, drives the store's next page through the pager.
import { nextTick, onBeforeUnmount, onMounted, watch, type Ref } from 'vue';
import type { MailStore } from '@/stores/mail';
import { ListPager, SENTINEL_MARGIN, sentinelInRange } from '@/mail/listPaging';

export function useListPaging(
  mail: MailStore,
  scroller: Readonly<Ref<HTMLElement | null>>,
  sentinel: Readonly<Ref<HTMLElement | null>>,
): ListPager {
  function sentinelNear(): boolean {
    const box = scroller.value?.getBoundingClientRect();
    const mark = sentinel.value?.getBoundingClientRect();
    return box !== undefined && mark !== undefined && sentinelInRange(box, mark);
  }

  const pager = new ListPager(
    {
      get loading() {
        return mail.loading;
      },
      get canLoadMore() {
        return !mail.exhausted && mail.cursor !== '';
      },
      // A failed page shows nothing here: the pager tries again later.
      loadMore: () => mail.loadMore(),
    },
    {
      sentinelNear,
      afterRender: async () => {
        await nextTick();
      },
      now: () => Date.now(),
      setTimer: (run, ms) => window.setTimeout(run, ms),
      clearTimer: (handle) => window.clearTimeout(handle as number),
    },
  );

  watch(
    () => mail.loading,
    (loading) => {
      if (!loading) void pager.loadFinished();
    },
  );

  let intersection: IntersectionObserver | null = null;

  onMounted(() => {
    intersection = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) pager.sentinelEntered();
      },
      { root: scroller.value, rootMargin: `${SENTINEL_MARGIN}px` },
    );
    if (sentinel.value !== null) intersection.observe(sentinel.value);
  });

  onBeforeUnmount(() => {
    pager.stop();
    intersection?.disconnect();
  });

  return pager;
}
