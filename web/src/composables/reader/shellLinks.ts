// Inside the desktop shell a link followed in a message body reaches the page
// only through the shell: WebKit runs none of the page's listeners in a frame
// sandboxed without scripts, so the shell refuses the frame's navigation and
// hands the address on. The reader's own rule decides what it opens.
import { listen, type UnlistenFn } from '@/shell/event';
import { linkToOpen } from './frameLinks';

export const LINK_CLICKED_EVENT = 'webshell://link-clicked';

export function routeShellLinks(open: (address: string) => void): Promise<UnlistenFn> {
  return listen<{ url?: unknown } | null>(LINK_CLICKED_EVENT, (event) => {
    const url = event.payload?.url;
    const address = typeof url === 'string' ? linkToOpen(url) : null;
    if (address !== null) open(address);
  });
}
