// Loads the frame's modules afresh as inside the desktop shell or in a
// browser: where the page runs is read once, when the platform module loads.
import { vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../shell/fakeBridge';

export type { FakeBridge };

export function insideShell(): FakeBridge {
  vi.resetModules();
  document.documentElement.className = 'native';
  return installFakeBridge();
}

export function inBrowser(): void {
  vi.resetModules();
  removeFakeBridge();
  document.documentElement.className = '';
}

/** The command names the page sent, in order. */
export function commands(bridge: FakeBridge): string[] {
  return bridge.invoke.mock.calls.map(([cmd]) => cmd);
}

export function callsOf(bridge: FakeBridge, cmd: string): unknown[] {
  return bridge.invoke.mock.calls.filter(([name]) => name === cmd).map(([, args]) => args);
}

export async function flush(): Promise<void> {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
}
