// How a shortcut with the command key reads where the page runs: Apple
// keyboards say ⌘, every other system says Ctrl (the page accepts both keys).
import { currentEnvironment } from './detect';

const APPLE_SYSTEMS = ['Mac', 'iPhone', 'iPad'] as const;

/** The system behind this user agent has a ⌘ key (iOS agents also say "Mac"). */
export function hasCommandKey(userAgent: string): boolean {
  return APPLE_SYSTEMS.some((needle) => userAgent.includes(needle));
}

/** The hint for the command key with `key` ("Enter" or a letter). */
export function formatKeyHint(key: string, commandKey: boolean): string {
  if (commandKey) return `⌘${key === 'Enter' ? '↵' : key}`;
  return `Ctrl+${key}`;
}

let commandKey: boolean | undefined;

/** The hint as this page shows it; the system is read once, on first use. */
export function keyHint(key: string): string {
  commandKey ??= hasCommandKey(currentEnvironment().userAgent);
  return formatKeyHint(key, commandKey);
}
