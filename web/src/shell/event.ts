// Events between the shell and the page: `tray:compose`, opened links, window
// focus and size.
import { invoke, listenInternal, type ShellEvent, type UnlistenFn } from './core';

export type { ShellEvent, UnlistenFn } from './core';

/** Calls `handler` for each `event` the shell raises until the returned function is called. */
export function listen<T>(event: string, handler: (event: ShellEvent<T>) => void): Promise<UnlistenFn> {
  return listenInternal<T>(event, handler);
}

/** Like `listen`, for the first event only. */
export async function once<T>(event: string, handler: (event: ShellEvent<T>) => void): Promise<UnlistenFn> {
  // `let`, not `const`: a handler called before the listen call returns must see undefined, not throw.
  let stop: UnlistenFn | undefined;
  let fired = false;
  // eslint-disable-next-line prefer-const
  stop = await listenInternal<T>(event, (received) => {
    if (fired) return;
    fired = true;
    stop?.();
    handler(received);
  });
  return stop;
}

/** Raises an event to every page and to the shell's own listeners. */
export async function emit(event: string, payload: unknown = null): Promise<void> {
  await invoke<null>('event|emit', { event, payload });
}
