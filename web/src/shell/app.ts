// The application's identity as the shell knows it.
import { invoke } from './core';

/** The running version, "1.0.0" for this build. */
export function getVersion(): Promise<string> {
  return invoke<string>('app|version');
}

export function getName(): Promise<string> {
  return invoke<string>('app|name');
}
