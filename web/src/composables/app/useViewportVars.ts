// The visible part of the window as CSS variables, so layouts can follow an
// on-screen keyboard and the safe areas of phones.
import { onBeforeUnmount, onMounted } from 'vue';

export const KEYBOARD_THRESHOLD_PX = 150;
const VARIABLES = ['--viewport-height', '--viewport-top', '--safe-bottom'] as const;

/** Applies the variables once; exported for the tests. */
export function updateViewportVars(): void {
  const viewport = window.visualViewport ?? null;
  // While the page is zoomed the visual viewport says nothing about the layout.
  if (viewport !== null && Math.abs(viewport.scale - 1) > 0.01) return;
  const height = viewport?.height ?? window.innerHeight;
  const top = viewport?.offsetTop ?? 0;
  const style = document.documentElement.style;
  style.setProperty('--viewport-height', `${height}px`);
  style.setProperty('--viewport-top', `${top}px`);
  // A keyboard covers the bottom safe area; padding for it would float above the keys.
  style.setProperty(
    '--safe-bottom',
    window.innerHeight - height > KEYBOARD_THRESHOLD_PX ? '0px' : 'env(safe-area-inset-bottom, 0px)',
  );
  const scroller = document.scrollingElement;
  if (scroller !== null && scroller.scrollTop !== 0) scroller.scrollTop = 0;
}

export function useViewportVars(): void {
  let frame: number | null = null;
  const schedule = () => {
    if (frame !== null) cancelAnimationFrame(frame);
    frame = requestAnimationFrame(() => {
      frame = null;
      updateViewportVars();
    });
  };

  onMounted(() => {
    schedule();
    window.visualViewport?.addEventListener('resize', schedule);
    window.visualViewport?.addEventListener('scroll', schedule);
    window.addEventListener('resize', schedule);
  });

  onBeforeUnmount(() => {
    if (frame !== null) cancelAnimationFrame(frame);
    frame = null;
    window.visualViewport?.removeEventListener('resize', schedule);
    window.visualViewport?.removeEventListener('scroll', schedule);
    window.removeEventListener('resize', schedule);
    for (const name of VARIABLES) document.documentElement.style.removeProperty(name);
  });
}
