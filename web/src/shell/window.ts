// The calling window: dragging, the maximise toggle and the full-screen
// query for the frame's window chrome, and the size and focus changes the
// shell raises to the page.
import { invoke } from './core';
import { listen, type UnlistenFn } from './event';

export const RESIZED_EVENT = 'webshell://resized';
export const FOCUS_CHANGED_EVENT = 'webshell://focus-changed';

export interface WindowSize {
  width: number;
  height: number;
}

/** Starts moving the window with the pointer that is down. */
export async function startDragging(): Promise<void> {
  await invoke<null>('window|start_dragging');
}

/** Maximises the window, or gives it its normal size again. */
export async function toggleMaximize(): Promise<void> {
  await invoke<null>('window|toggle_maximize');
}

export function isFullscreen(): Promise<boolean> {
  return invoke<boolean>('window|is_fullscreen');
}

/** Calls `handler` with the window's new inner size after each resize. */
export function onResized(handler: (size: WindowSize) => void): Promise<UnlistenFn> {
  return listen<WindowSize>(RESIZED_EVENT, (event) => handler(event.payload));
}

/** Calls `handler` with true when the window gains the focus, false when it loses it. */
export function onFocusChanged(handler: (focused: boolean) => void): Promise<UnlistenFn> {
  return listen<boolean>(FOCUS_CHANGED_EVENT, (event) => handler(event.payload));
}
