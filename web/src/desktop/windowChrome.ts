// The window's chrome inside the desktop shell: dragging by the page's drag
// regions, double-click maximise, and the root classes the styles react to.
import { isDesktopShell, isMacShell } from '@/platform';
import * as shellWindow from '@/shell/window';

export const FULLSCREEN_RECHECK_MS = 400;

// A press on any of these is the control's own, never a window drag.
const NO_DRAG = [
  '.no-drag',
  'button',
  'a',
  'input',
  'textarea',
  'select',
  '[contenteditable]:not([contenteditable="false"])',
  '[role="button"]',
  '[role="separator"]',
  '[role="menuitem"]',
].join(',');

function startsWindowGesture(event: MouseEvent): boolean {
  if (event.button !== 0 || event.defaultPrevented) return false;
  const target = event.target instanceof Element ? event.target : null;
  if (target === null || target.closest('.drag-region') === null) return false;
  return target.closest(NO_DRAG) === null && !(target as HTMLElement).isContentEditable;
}

/** Desktop shell only: window dragging, double-click maximise and the full-screen class. */
export async function setupWindowChrome(doc: Document): Promise<void> {
  if (!isDesktopShell) return;
  const root = doc.documentElement;
  root.classList.toggle('native-window-chrome', isMacShell);

  doc.addEventListener('mousedown', (event) => {
    if (!startsWindowGesture(event)) return;
    event.preventDefault();
    const gesture = event.detail === 2 ? shellWindow.toggleMaximize() : shellWindow.startDragging();
    gesture.catch((error: unknown) => console.warn('Window gesture failed', error));
  });

  // Answers may come back out of order; only the latest question counts.
  let asked = 0;
  const askFullscreen = () => {
    const question = ++asked;
    shellWindow
      .isFullscreen()
      .then((fullscreen) => {
        if (question === asked) root.classList.toggle('native-fullscreen', fullscreen);
      })
      .catch(() => {
        // The class stays as it was.
      });
  };
  let recheck: ReturnType<typeof setTimeout> | undefined;
  const onWindowChange = () => {
    askFullscreen();
    // The state settles only after the toolkit's animation; ask once more when the events stop.
    clearTimeout(recheck);
    recheck = setTimeout(askFullscreen, FULLSCREEN_RECHECK_MS);
  };

  askFullscreen();
  await Promise.allSettled([shellWindow.onResized(onWindowChange), shellWindow.onFocusChanged(onWindowChange)]);
}
