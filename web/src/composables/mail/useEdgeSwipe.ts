// Pointer plumbing of the left-edge swipe that opens the folder drawer on
// touch screens. The page binds the returned handlers on its root element.
import { onBeforeUnmount, onMounted, watch, type Ref } from 'vue';
import { EDGE_START_ZONE, EdgeSwipeTracker } from '@/mail/EdgeSwipeTracker';

/** Clicks are eaten this long after a captured swipe, so its end opens nothing. */
export const SWIPE_CLICK_GUARD_MS = 400;

const IGNORED_TARGETS = 'header, input, textarea, select, a, [contenteditable=""], [contenteditable="true"], [role="dialog"]';

export interface EdgeSwipeHandlers {
  down: (event: PointerEvent) => void;
  move: (event: PointerEvent) => void;
  up: (event: PointerEvent) => void;
  cancel: (event: PointerEvent) => void;
  lost: (event: PointerEvent) => void;
  click: (event: MouseEvent) => void;
  /** Ends a running gesture as if it had been cancelled. */
  reset: () => void;
}

function ignoredTarget(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(IGNORED_TARGETS) !== null;
}

export function useEdgeSwipe(enabled: Readonly<Ref<boolean>>, onOpen: () => void): EdgeSwipeHandlers {
  let tracker: EdgeSwipeTracker | null = null;
  let pointerId: number | null = null;
  let element: HTMLElement | null = null;
  let captured = false;
  let clickGuardUntil = 0;

  function reset(): void {
    if (captured) clickGuardUntil = Date.now() + SWIPE_CLICK_GUARD_MS;
    const held = element;
    const id = pointerId;
    tracker = null;
    pointerId = null;
    element = null;
    captured = false;
    if (held !== null && id !== null && held.hasPointerCapture?.(id)) held.releasePointerCapture(id);
  }

  function down(event: PointerEvent): void {
    if (!enabled.value || !event.isPrimary || event.pointerType === 'mouse') return;
    const root = event.currentTarget;
    if (!(root instanceof HTMLElement)) return;
    if (event.clientX - root.getBoundingClientRect().left > EDGE_START_ZONE) return;
    if (ignoredTarget(event.target)) return;
    event.stopPropagation();
    tracker = new EdgeSwipeTracker(event.clientX, event.clientY);
    pointerId = event.pointerId;
    element = root;
  }

  function move(event: PointerEvent): void {
    if (tracker === null || event.pointerId !== pointerId) return;
    if (!tracker.move(event.clientX, event.clientY)) return;
    if (!captured) {
      captured = true;
      element?.setPointerCapture?.(event.pointerId);
    }
    event.preventDefault();
  }

  function up(event: PointerEvent): void {
    if (tracker === null || event.pointerId !== pointerId) return;
    const opens = enabled.value && tracker.finish();
    reset();
    if (opens) onOpen();
  }

  function cancel(event: PointerEvent): void {
    if (tracker !== null && event.pointerId === pointerId) reset();
  }

  function lost(event: PointerEvent): void {
    if (tracker !== null && event.pointerId === pointerId && event.currentTarget === element) reset();
  }

  function click(event: MouseEvent): void {
    if (Date.now() < clickGuardUntil) {
      event.preventDefault();
      event.stopPropagation();
    }
  }

  // A second finger turns the gesture into something else (a pinch, a scroll).
  function touchStart(event: TouchEvent): void {
    if (event.touches.length > 1 && tracker !== null) reset();
  }

  watch(enabled, (on) => {
    if (!on && tracker !== null) reset();
  });
  onMounted(() => document.addEventListener('touchstart', touchStart, { capture: true, passive: true }));
  onBeforeUnmount(() => {
    document.removeEventListener('touchstart', touchStart, { capture: true });
    if (tracker !== null) reset();
  });

  return { down, move, up, cancel, lost, click, reset };
}
