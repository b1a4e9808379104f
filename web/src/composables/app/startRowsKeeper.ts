// The application's side of the stored rows picture (startRows.ts): it hands
// the painted picture over to the list once the list's own rows are painted
// (or takes it away at once when the start goes elsewhere), and keeps the
// picture up to date whenever the start view's first rows settle.
import { watch } from 'vue';
import type { Router } from 'vue-router';
import { useAuthStore } from '@/stores/auth';
import { useMailStore } from '@/stores/mail';
import { markStart } from '@/app/startMarks';
import { browserStorage } from '@/lib/storage';
import { captureStartRows, clearStartRows, dropStartRows, hasStartRows, START_PATHS, storeStartRows } from '@/app/startRows';

export const LIST_REGION = '[data-testid="message-scroller"]';
const SPLASH_ID = 'startup-splash';
/** How long the list must stay as it is before it is pictured. */
export const CAPTURE_DELAY_MS = 800;
/** A picture never stands in for longer than this, whatever happens to the start. */
export const HAND_OVER_LIMIT_MS = 15_000;

function frames(count: number, then: () => void): void {
  if (count === 0) then();
  else requestAnimationFrame(() => frames(count - 1, then));
}

export function keepStartRows(router: Router): void {
  const auth = useAuthStore();
  const mail = useMailStore();
  const route = router.currentRoute;
  const onStartView = () => route.value.name === 'mail' && START_PATHS.includes(route.value.path);

  if (hasStartRows(document)) {
    const limit = performance.now() + HAND_OVER_LIMIT_MS;
    let loadingSeen = false;
    const handOver = () => {
      markStart('handedOver');
      dropStartRows(document);
    };
    const step = () => {
      if (!hasStartRows(document)) return;
      if (mail.loading) loadingSeen = true;
      const own = document.querySelector(`${LIST_REGION} [data-id]`);
      // The list's own rows are in the page: two frames later they are on screen under the picture.
      // The picture lies above the start-up splash, so it waits for the splash to have faded out:
      // taken away earlier, it would uncover the fading splash over the rows.
      if (own !== null && document.getElementById(SPLASH_ID) === null) return frames(2, handOver);
      const elsewhere = router.currentRoute.value.matched.length > 0 && !onStartView();
      const emptyList = loadingSeen && !mail.loading && mail.items.length === 0;
      if (elsewhere || emptyList || auth.user === null || performance.now() > limit) return handOver();
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }

  let timer: ReturnType<typeof setTimeout> | undefined;
  const capture = () => {
    timer = undefined;
    const user = auth.user?.id;
    const region = document.querySelector<HTMLElement>(LIST_REGION);
    const place = browserStorage();
    if (user === undefined || region === null || place === null || hasStartRows(document)) return;
    // Only the look a start shows: the start view at its top, nothing open, picked or searched.
    if (!onStartView() || mail.selectedId !== null || mail.loading || mail.items.length === 0) return;
    if (mail.search.trim() !== '' || mail.unreadOnly || region.scrollTop !== 0) return;
    if (region.querySelector('[aria-current], .bg-selected') !== null) return;
    const picture = captureStartRows(region, user);
    if (picture !== null) storeStartRows(place, picture);
  };
  watch(
    [() => mail.items, () => mail.loading, () => mail.selectedId, () => route.value.fullPath, () => auth.user?.id],
    () => {
      clearTimeout(timer);
      if (auth.user === null) {
        // Signed out: no picture of anyone's mail stays behind.
        clearStartRows(browserStorage());
        return;
      }
      timer = setTimeout(() => requestAnimationFrame(capture), CAPTURE_DELAY_MS);
    },
  );
}
