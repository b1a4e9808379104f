// Links of the application's schemes: the one the program was started with,
// and those a later launch hands over while it runs.
import { invoke } from './core';
import { listen, type UnlistenFn } from './event';

export const OPEN_URL_EVENT = 'deep-link://new-url';

function linksOf(payload: unknown): string[] {
  return Array.isArray(payload) ? payload.filter((link): link is string => typeof link === 'string') : [];
}

/**
 * The links the program was started with (or the latest handed over), or null
 * when there is none. The shell gives each link once: asking takes it.
 */
export async function getCurrent(): Promise<string[] | null> {
  const links = await invoke<unknown>('deep-link|get_current');
  return links === null ? null : linksOf(links);
}

/** Calls `handler` with the links of each later launch (a JSON array of link texts). */
export function onOpenUrl(handler: (urls: string[]) => void): Promise<UnlistenFn> {
  return listen<unknown>(OPEN_URL_EVENT, (event) => handler(linksOf(event.payload)));
}
