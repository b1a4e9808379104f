// A stand-in for the shell's page internals: records every call, answers
// them from a table, and delivers events to the listeners the page added.
import { vi } from 'vitest';

type Handler = (event: { event: string; payload: unknown }) => void;

export interface FakeBridge {
  invoke: ReturnType<typeof vi.fn<(cmd: string, args?: Record<string, unknown>) => Promise<unknown>>>;
  listen: ReturnType<typeof vi.fn<(event: string, handler: Handler) => Promise<() => Promise<void>>>>;
  dispatch: ReturnType<typeof vi.fn<(event: string, payload: unknown) => void>>;
  /** Answers `cmd` with `value` (or rejects with the text of an Error). */
  answer(cmd: string, value: unknown): void;
  listenerCount(event: string): number;
}

export function installFakeBridge(): FakeBridge {
  const answers = new Map<string, unknown>();
  const handlers = new Map<string, Set<Handler>>();
  const invoke = vi.fn(async (cmd: string, _args?: Record<string, unknown>) => {
    const value = answers.has(cmd) ? answers.get(cmd) : null;
    if (value instanceof Error) throw value.message;
    return value;
  });
  const listen = vi.fn(async (event: string, handler: Handler) => {
    const set = handlers.get(event) ?? new Set<Handler>();
    handlers.set(event, set);
    set.add(handler);
    return async () => {
      set.delete(handler);
    };
  });
  const dispatch = vi.fn((event: string, payload: unknown) => {
    for (const handler of [...(handlers.get(event) ?? [])]) handler({ event, payload });
  });
  window.__WEBSHELL_INTERNALS__ = { invoke, listen, dispatch, platform: 'linux' };
  return {
    invoke,
    listen,
    dispatch,
    answer: (cmd, value) => answers.set(cmd, value),
    listenerCount: (event) => handlers.get(event)?.size ?? 0,
  };
}

export function removeFakeBridge(): void {
  delete window.__WEBSHELL_INTERNALS__;
}
