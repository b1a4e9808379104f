// Restarting the program; the grant gives the page no way to end it.
import { invoke } from './core';

/** Starts the program afresh; the promise settles only when that failed. */
export async function relaunch(): Promise<void> {
  await invoke<null>('process|restart');
}
