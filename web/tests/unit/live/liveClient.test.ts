import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { createLiveClient, reconnectDelay, type LiveClientDeps, type LiveHandlers } from '@/live/liveClient';
import { FakeSocket, openFake } from './fakeSocket';
import { wireRow } from '../api/wire';

type HandlerMocks = { [T in keyof LiveHandlers]: Mock<LiveHandlers[T]> };

let token: string | null;
let handlers: HandlerMocks;
let deps: LiveClientDeps;

/** The frames every handler but the given ones was called with: none, in these tests. */
function othersCalled(...except: (keyof LiveHandlers)[]): string[] {
  return Object.entries(handlers)
    .filter(([type, handler]) => !except.includes(type as keyof LiveHandlers) && handler.mock.calls.length > 0)
    .map(([type]) => type);
}

beforeEach(() => {
  vi.useFakeTimers();
  FakeSocket.reset();
  token = 'token-1';
  handlers = {
    ready: vi.fn(),
    'settings.updated': vi.fn(),
    'account.updated': vi.fn(),
    'folders.updated': vi.fn(),
    'folder.updated': vi.fn(),
    'message.new': vi.fn(),
    'message.updated': vi.fn(),
    'message.flags': vi.fn(),
    'folder.read': vi.fn(),
    'messages.deleted': vi.fn(),
    resync: vi.fn(),
  };
  deps = { token: () => token, url: () => 'ws://service.test/api/v1/ws', openSocket: openFake, handlers };
});

afterEach(() => {
  vi.useRealTimers();
});

/** Advances the clock and answers when, in seconds from now, each new socket was opened. */
function openingTimes(totalSeconds: number): number[] {
  const times: number[] = [];
  let seen = FakeSocket.opened.length;
  for (let second = 1; second <= totalSeconds; second += 1) {
    vi.advanceTimersByTime(1000);
    while (FakeSocket.opened.length > seen) {
      times.push(second);
      // The service is out of reach: every attempt closes at once.
      FakeSocket.opened[seen]!.close();
      seen += 1;
    }
  }
  return times;
}

describe('reconnect schedule', () => {
  it.each([
    [0, 1000],
    [1, 2000],
    [2, 4000],
    [3, 8000],
    [4, 16000],
    [5, 30000],
    [6, 30000],
    [40, 30000],
  ])('attempt %i waits %i ms', (attempt, delay) => {
    expect(reconnectDelay(attempt)).toBe(delay);
  });

  it('tries again after 1, 2, 4, 8, 16, 30 and 30 seconds while the service is out of reach', () => {
    const client = createLiveClient(deps);
    client.connect();
    FakeSocket.last().close();
    const gaps = openingTimes(1 + 2 + 4 + 8 + 16 + 30 + 30).map((at, i, all) => at - (i === 0 ? 0 : all[i - 1]!));
    expect(gaps).toEqual([1, 2, 4, 8, 16, 30, 30]);
  });

  it('going online starts the delays again and connects at once', () => {
    const client = createLiveClient(deps);
    client.connect();
    FakeSocket.last().close();
    openingTimes(1 + 2 + 4 + 8);
    expect(FakeSocket.opened).toHaveLength(5);
    client.online();
    expect(FakeSocket.opened).toHaveLength(6);
    FakeSocket.last().close();
    expect(openingTimes(1)).toEqual([1]);
  });

  it('a timer that fires while a socket exists opens no second one', () => {
    const client = createLiveClient(deps);
    client.connect();
    FakeSocket.last().close();
    expect(client.hasTimer()).toBe(true);
    client.online();
    vi.advanceTimersByTime(60_000);
    expect(FakeSocket.opened.filter((socket) => !socket.closed)).toHaveLength(1);
    client.connect();
    expect(FakeSocket.opened).toHaveLength(2);
  });

  it('a ready frame resets the delay', () => {
    const client = createLiveClient(deps);
    client.connect();
    FakeSocket.last().close();
    openingTimes(1 + 2 + 4);
    const socket = FakeSocket.last();
    expect(socket.closed).toBe(true);
    vi.advanceTimersByTime(8000);
    FakeSocket.last().open();
    FakeSocket.last().receive({ type: 'ready', data: null });
    FakeSocket.last().close();
    expect(openingTimes(1)).toEqual([1]);
  });
});

describe('connection', () => {
  it('sends the auth frame with the token held when the socket opens, and nothing else', () => {
    const client = createLiveClient(deps);
    client.connect();
    token = 'token-2';
    FakeSocket.last().open();
    expect(FakeSocket.last().url).toBe('ws://service.test/api/v1/ws');
    expect(FakeSocket.last().sent).toEqual([JSON.stringify({ type: 'auth', token: 'token-2' })]);
  });

  it('opens nothing and schedules nothing without a token', () => {
    token = null;
    const client = createLiveClient(deps);
    client.connect();
    client.online();
    expect(FakeSocket.opened).toHaveLength(0);
    expect(client.hasTimer()).toBe(false);
  });

  it('an error closes the socket and a reconnect follows', () => {
    const client = createLiveClient(deps);
    client.connect();
    FakeSocket.last().fail();
    expect(FakeSocket.last().closed).toBe(true);
    expect(client.hasSocket()).toBe(false);
    expect(client.hasTimer()).toBe(true);
  });

  it('signing out closes the socket and nothing reconnects', () => {
    const client = createLiveClient(deps);
    client.connect();
    const socket = FakeSocket.last();
    token = null;
    client.disconnect();
    expect(socket.closed).toBe(true);
    expect(client.hasTimer()).toBe(false);
    vi.advanceTimersByTime(120_000);
    expect(FakeSocket.opened).toHaveLength(1);
  });

  it('after the page has gone nothing connects again', () => {
    const client = createLiveClient(deps);
    client.connect();
    client.stop();
    client.online();
    client.connect();
    vi.advanceTimersByTime(120_000);
    expect(FakeSocket.opened).toHaveLength(1);
    expect(FakeSocket.last().closed).toBe(true);
  });
});

describe('frames', () => {
  it('tells ready whether it ends a reconnection: not the first, but each one after', () => {
    const client = createLiveClient(deps);
    client.connect();
    FakeSocket.last().receive({ type: 'ready', data: null });
    FakeSocket.last().close();
    vi.advanceTimersByTime(1000);
    FakeSocket.last().receive({ type: 'ready', data: null });
    client.disconnect();
    client.connect();
    FakeSocket.last().receive({ type: 'ready' });
    expect(handlers.ready.mock.calls.map(([, reconnected]) => reconnected)).toEqual([false, true, true]);
    expect(othersCalled('ready')).toEqual([]);
  });

  it.each([
    ['not JSON', 'not json {'],
    ['JSON without a type', '{"data":1}'],
    ['a bare number', '42'],
    ['null', 'null'],
  ])('ignores a frame that is %s', (_name, text) => {
    const client = createLiveClient(deps);
    client.connect();
    FakeSocket.last().receive(text);
    expect(othersCalled()).toEqual([]);
  });

  it("gives each frame, whole, to its type's handler, and drops a type it has none for", () => {
    const client = createLiveClient(deps);
    client.connect();
    FakeSocket.last().receive({ type: 'settings.updated', data: { theme: 'dark' } });
    FakeSocket.last().receive({ type: 'messages.deleted', data: { ids: ['m1'] } });
    FakeSocket.last().receive({ type: 'something.else', data: 7 });
    FakeSocket.last().receive({ type: 'toString', data: 7 });
    expect(handlers['settings.updated'].mock.calls.map(([frame]) => frame)).toEqual([{ type: 'settings.updated', data: { theme: 'dark' } }]);
    expect(handlers['messages.deleted'].mock.calls.map(([frame]) => frame)).toEqual([{ type: 'messages.deleted', data: { ids: ['m1'] } }]);
    expect(othersCalled('settings.updated', 'messages.deleted')).toEqual([]);
  });

  it('a socket that was replaced is not heard any more', () => {
    const client = createLiveClient(deps);
    client.connect();
    const old = FakeSocket.last();
    client.disconnect();
    client.connect();
    old.receive({ type: 'message.new', data: { message: { id: 'old' }, notify: true } });
    expect(othersCalled()).toEqual([]);
  });
});

describe('frames the page cannot read', () => {
  const message = wireRow;

  it('are dropped with one warning each, never thrown, and the socket goes on', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const client = createLiveClient(deps);
    client.connect();
    const socket = FakeSocket.last();
    socket.open();
    expect(() => {
      socket.receive({ type: 'message.new', data: null });
      socket.receive({ type: 'message.new', data: { message: { ...message, from: null }, notify: true } });
      socket.receive({ type: 'account.updated', data: null });
    }).not.toThrow();
    expect(warn).toHaveBeenCalledTimes(3);
    socket.receive({ type: 'message.new', data: { message, notify: true } });
    expect(handlers['message.new']).toHaveBeenCalledTimes(1);
    expect(handlers['message.new'].mock.calls[0]![0].data.message).toEqual(message);
    expect(othersCalled('message.new')).toEqual([]);
    expect(socket.closed).toBe(false);
    warn.mockRestore();
  });
});

describe('a refused authentication', () => {
  it('asks for one check of the session per refusal, until a socket is ready again, and goes on reconnecting', () => {
    const refused = vi.fn();
    const client = createLiveClient({ ...deps, refused });
    client.connect();
    FakeSocket.last().open();
    FakeSocket.last().close(4401);
    expect(refused).toHaveBeenCalledTimes(1);
    // The next attempts are refused too: no second check, no storm.
    vi.advanceTimersByTime(1000);
    FakeSocket.last().open();
    FakeSocket.last().close(4401);
    vi.advanceTimersByTime(2000);
    FakeSocket.last().close(4401);
    expect(refused).toHaveBeenCalledTimes(1);
    expect(FakeSocket.opened).toHaveLength(3);
    // Once a socket was ready, a later refusal is checked again.
    vi.advanceTimersByTime(4000);
    FakeSocket.last().open();
    FakeSocket.last().receive({ type: 'ready', data: null });
    FakeSocket.last().close(4401);
    expect(refused).toHaveBeenCalledTimes(2);
  });

  it('a socket closed for any other reason, or by the page, asks for no check', () => {
    const refused = vi.fn();
    const client = createLiveClient({ ...deps, refused });
    client.connect();
    FakeSocket.last().close(1006);
    vi.advanceTimersByTime(1000);
    client.disconnect();
    expect(refused).not.toHaveBeenCalled();
  });
});
