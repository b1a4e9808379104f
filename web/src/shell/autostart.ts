// Start with the system: the program then starts hidden when the user logs in.
import { invoke } from './core';

export function isEnabled(): Promise<boolean> {
  return invoke<boolean>('autostart|is_enabled');
}

export async function enable(): Promise<void> {
  await invoke<null>('autostart|enable');
}

export async function disable(): Promise<void> {
  await invoke<null>('autostart|disable');
}
