// The live-events socket: one at a time, authenticated by its first frame,
// reconnecting after 1, 2, 4, 8, 16 and then every 30 seconds.
import type { LiveEvent } from '@/api';
import { readLiveEvent } from '@/api/events';

/** One frame from the service. */
export interface LiveFrame {
  type: string;
  data?: unknown;
}

export type LiveEventOf<T extends LiveEvent['type']> = Extract<LiveEvent, { type: T }>;

/**
 * What the page does with each event the service sends: one entry for every
 * member of `LiveEvent`, so a new event type without a handler does not
 * compile. `ready` is also told whether it ends a reconnection.
 */
export type LiveHandlers = {
  [T in LiveEvent['type']]: T extends 'ready'
    ? (event: LiveEventOf<T>, reconnected: boolean) => void
    : (event: LiveEventOf<T>) => void;
};

export interface LiveClientDeps {
  /** The bearer token held now, or null when signed out. */
  token: () => string | null;
  url: () => string;
  openSocket: (url: string) => WebSocket;
  /** The frames of a type this build does not know are dropped. */
  handlers: LiveHandlers;
  /**
   * The service refused the socket's authentication: asked once per refusal
   * (until a socket is ready again) to check the session another way, since a
   * session revoked elsewhere is only learnt of by a request refused with 401.
   */
  refused?: () => void;
}

/** The close code of a socket whose authentication the service refused. */
export const CLOSE_UNAUTHORIZED = 4401;

const MAX_DELAY_MS = 30_000;

/** The wait before reconnect attempt `attempt` (counted from 0). */
export function reconnectDelay(attempt: number): number {
  return Math.min(MAX_DELAY_MS, 1000 * 2 ** Math.min(attempt, 5));
}

function parseFrame(text: unknown): LiveFrame | null {
  if (typeof text !== 'string') return null;
  try {
    const frame = JSON.parse(text) as unknown;
    if (frame === null || typeof frame !== 'object' || typeof (frame as LiveFrame).type !== 'string') return null;
    return frame as LiveFrame;
  } catch {
    return null;
  }
}

export function createLiveClient(deps: LiveClientDeps) {
  let socket: WebSocket | null = null;
  let attempts = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let readySeen = false;
  let gone = false;
  let refusalChecked = false;

  function stopTimer(): void {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  }

  function receive(from: WebSocket, text: unknown): void {
    // A socket that was replaced or forgotten may still deliver what it had
    // buffered; it may belong to a user who has since signed out.
    if (from !== socket) return;
    const frame = parseFrame(text);
    if (frame === null) return;
    let reconnected = false;
    if (frame.type === 'ready') {
      attempts = 0;
      reconnected = readySeen;
      readySeen = true;
      refusalChecked = false;
    }
    if (!Object.hasOwn(deps.handlers, frame.type)) return;
    // Read into its record type first: a frame that cannot be read is dropped (with a warning).
    const event = readLiveEvent(frame);
    if (event === undefined) return;
    const handle = deps.handlers[event.type] as (event: LiveEvent, reconnected: boolean) => void;
    handle(event, reconnected);
  }

  function connect(): void {
    if (gone || socket !== null || deps.token() === null) return;
    const opened = deps.openSocket(deps.url());
    socket = opened;
    opened.addEventListener('open', () => {
      const token = deps.token();
      if (token !== null && opened === socket) opened.send(JSON.stringify({ type: 'auth', token }));
    });
    opened.addEventListener('message', (event) => receive(opened, (event as MessageEvent).data));
    opened.addEventListener('error', () => opened.close());
    opened.addEventListener('close', (event) => {
      const current = opened === socket;
      if (current) socket = null;
      if (current && (event as CloseEvent).code === CLOSE_UNAUTHORIZED && !refusalChecked && deps.token() !== null) {
        refusalChecked = true;
        deps.refused?.();
      }
      scheduleReconnect();
    });
  }

  function scheduleReconnect(): void {
    if (gone || deps.token() === null) return;
    stopTimer();
    const delay = reconnectDelay(attempts);
    attempts += 1;
    timer = setTimeout(() => {
      timer = null;
      connect();
    }, delay);
  }

  function disconnect(): void {
    stopTimer();
    const closing = socket;
    socket = null;
    closing?.close();
  }

  /** The network is back: start the back-off again and connect at once. */
  function online(): void {
    attempts = 0;
    connect();
  }

  /** The page went away: nothing connects or reconnects any more. */
  function stop(): void {
    gone = true;
    disconnect();
  }

  return {
    connect,
    disconnect,
    online,
    stop,
    /** For tests: whether a socket is kept now, and the pending timer. */
    hasSocket: () => socket !== null,
    hasTimer: () => timer !== null,
  };
}

export type LiveClient = ReturnType<typeof createLiveClient>;
