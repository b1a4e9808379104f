// The one road from the page to the desktop shell: named commands with JSON
// arguments, answered with JSON or rejected with a plain error text.
import { errorText } from '@/lib/errors';

export type InvokeArgs = Record<string, unknown>;

export interface ShellEvent<T> {
  event: string;
  payload: T;
}

export type UnlistenFn = () => void;

interface ShellInternals {
  invoke(cmd: string, args?: InvokeArgs): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent<unknown>) => void): Promise<() => Promise<void>>;
  dispatch(event: string, payload: unknown): void;
  platform: string;
}

declare global {
  interface Window {
    __WEBSHELL_INTERNALS__?: ShellInternals;
  }
}

function internals(): ShellInternals | undefined {
  return typeof window === 'undefined' ? undefined : window.__WEBSHELL_INTERNALS__;
}

/**
 * Calls a shell command (`set_badge`) or a service operation
 * (`updater|check`). Rejects with the shell's error text; outside the shell
 * every call rejects.
 */
export async function invoke<T>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  const shell = internals();
  if (!shell) throw new Error(`${cmd}: not running inside the desktop shell`);
  try {
    return (await shell.invoke(cmd, args)) as T;
  } catch (error) {
    throw new Error(errorText(error));
  }
}

/** Subscribes to an event of the shell; resolves to the function that stops it. */
export async function listenInternal<T>(event: string, handler: (event: ShellEvent<T>) => void): Promise<UnlistenFn> {
  const shell = internals();
  if (!shell) throw new Error(`${event}: not running inside the desktop shell`);
  const stop = await shell.listen(event, handler as (event: ShellEvent<unknown>) => void);
  return () => {
    void stop();
  };
}
