// Guards that make the page behave like a desktop window instead of a web
// page: no reload, no page zoom, and the context menu only where it helps.
import { isDesktopShell, isMobile } from '@/platform';

const PHONE_VIEWPORT =
  'width=device-width, initial-scale=1, minimum-scale=1, maximum-scale=1, user-scalable=no, viewport-fit=cover';

// Inputs of these types take no text, so they get no text menu.
const NON_TEXT_INPUTS: ReadonlySet<string> = new Set([
  'button',
  'submit',
  'reset',
  'checkbox',
  'radio',
  'file',
  'range',
  'color',
]);

const ZOOM_KEYS: ReadonlySet<string> = new Set(['+', '=', '-', '0']);
const ZOOM_CODES: ReadonlySet<string> = new Set(['NumpadAdd', 'NumpadSubtract', 'Numpad0']);

export type GuardRemover = () => void;

function elementOf(target: EventTarget | null): Element | null {
  if (target === null || typeof (target as Node).nodeType !== 'number') return null;
  const node = target as Node;
  return node.nodeType === 1 ? (node as Element) : node.parentElement;
}

function isTextField(element: Element): boolean {
  const tag = element.tagName.toLowerCase();
  if (tag === 'textarea') return !(element as HTMLTextAreaElement).disabled;
  if (tag !== 'input') return false;
  const input = element as HTMLInputElement;
  return !input.disabled && !NON_TEXT_INPUTS.has((input.type || 'text').toLowerCase());
}

function isEditable(element: Element): boolean {
  return (element as HTMLElement).isContentEditable === true;
}

function selectionHit(doc: Document, event: MouseEvent): boolean {
  const selection = doc.getSelection();
  if (selection === null || selection.isCollapsed || selection.rangeCount === 0 || selection.toString() === '') {
    return false;
  }
  // Opened from the keyboard: the menu belongs to the selection.
  if (event.clientX === 0 && event.clientY === 0) return true;
  for (let i = 0; i < selection.rangeCount; i += 1) {
    for (const rect of Array.from(selection.getRangeAt(i).getClientRects())) {
      if (
        event.clientX >= rect.left &&
        event.clientX <= rect.right &&
        event.clientY >= rect.top &&
        event.clientY <= rect.bottom
      ) {
        return true;
      }
    }
  }
  return false;
}

/** Whether the context menu may open for this event. */
export function contextMenuAllowed(doc: Document, event: MouseEvent): boolean {
  const element = elementOf(event.target);
  if (element !== null) {
    if (isTextField(element) || isEditable(element)) return true;
    const link = element.closest('a[href]');
    if (link !== null && link.getAttribute('href') !== '') return true;
  }
  return selectionHit(doc, event);
}

function isReloadKey(event: KeyboardEvent): boolean {
  if (event.key === 'F5') return true;
  return (event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 'r';
}

function isZoomKey(event: KeyboardEvent): boolean {
  return (event.ctrlKey || event.metaKey) && !event.altKey && (ZOOM_KEYS.has(event.key) || ZOOM_CODES.has(event.code));
}

function fixPhoneViewport(doc: Document): void {
  let viewport = doc.querySelector<HTMLMetaElement>('meta[name="viewport"]');
  if (viewport === null) {
    viewport = doc.createElement('meta');
    viewport.name = 'viewport';
    doc.head.appendChild(viewport);
  }
  viewport.content = PHONE_VIEWPORT;
}

function insideShellPage(): boolean {
  // The class on the application page decides, also for the message frame's document.
  return typeof document !== 'undefined' && document.documentElement.classList.contains('native');
}

/** Installs the guards on `doc` inside a shell; the remover takes them off again. Elsewhere nothing. */
export function installNativeGuards(doc: Document): GuardRemover {
  if (!insideShellPage()) return () => {};
  if (isMobile) fixPhoneViewport(doc);

  const onContextMenu = (event: MouseEvent) => {
    if (event.defaultPrevented) return;
    if (!contextMenuAllowed(doc, event)) event.preventDefault();
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (isReloadKey(event) || (isDesktopShell && isZoomKey(event))) event.preventDefault();
  };
  const onWheel = (event: WheelEvent) => {
    if (event.ctrlKey && !event.altKey) event.preventDefault();
  };
  const onGesture = (event: Event) => event.preventDefault();

  const listeners: [string, EventListener, AddEventListenerOptions][] = [
    ['contextmenu', onContextMenu as EventListener, { capture: false }],
    // Capture, so the page's own key handlers never see a reload or zoom first.
    ['keydown', onKeyDown as EventListener, { capture: true }],
  ];
  if (isDesktopShell) {
    listeners.push(['wheel', onWheel as EventListener, { capture: true, passive: false }]);
    for (const name of ['gesturestart', 'gesturechange', 'gestureend']) {
      listeners.push([name, onGesture, { capture: true, passive: false }]);
    }
  }
  for (const [name, listener, options] of listeners) doc.addEventListener(name, listener, options);
  return () => {
    for (const [name, listener, options] of listeners) doc.removeEventListener(name, listener, options);
  };
}
