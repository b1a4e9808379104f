// Test builds only (vite --mode probe): lets the shell's integration tests
// drive this page through the real binding modules. A control server on the
// loopback interface sends actions; results and shell events go back to it.
import { errorText, invoke } from '@/shell/core';
import { listen } from '@/shell/event';

const CONTROL_URL = 'ws://127.0.0.1:47391/';

type Action =
  | { id: number; action: 'invoke'; cmd: string; args?: Record<string, unknown> }
  | { id: number; action: 'listen'; event: string }
  | { id: number; action: 'raw'; message: unknown }
  | { id: number; action: 'state' };

function connect(): void {
  let socket: WebSocket;
  try {
    socket = new WebSocket(CONTROL_URL);
  } catch {
    setTimeout(connect, 250);
    return;
  }
  const send = (message: unknown) => socket.send(JSON.stringify(message));
  socket.onopen = () => send({ hello: true, href: location.href });
  socket.onclose = () => setTimeout(connect, 250);
  socket.onmessage = (message: MessageEvent<string>) => {
    let action: Action;
    try {
      action = JSON.parse(message.data) as Action;
    } catch {
      return;
    }
    void perform(action, send);
  };
}

async function perform(action: Action, send: (message: unknown) => void): Promise<void> {
  try {
    switch (action.action) {
      case 'invoke':
        send({ id: action.id, ok: true, value: await invoke<unknown>(action.cmd, action.args ?? {}) });
        return;
      case 'listen':
        await listen<unknown>(action.event, (event) => send({ event: event.event, payload: event.payload }));
        send({ id: action.id, ok: true, value: null });
        return;
      case 'raw': {
        // A message exactly as given, past the binding modules, to see how the shell takes bad input.
        const channel = (window as unknown as { webkit: { messageHandlers: { webshell: { postMessage(m: unknown): Promise<unknown> } } } })
          .webkit.messageHandlers.webshell;
        send({ id: action.id, ok: true, value: await channel.postMessage(action.message) });
        return;
      }
      case 'state':
        send({ id: action.id, ok: true, value: { visibility: document.visibilityState, href: location.href } });
        return;
    }
  } catch (error) {
    send({ id: action.id, ok: false, error: errorText(error) });
  }
}

export function startProbe(): void {
  connect();
}
