// Inside the desktop shell a link followed in a message body reaches the page
// only through the shell: WebKit runs none of the page's listeners in a frame
// sandboxed without scripts, so the shell refuses the frame's navigation and
// hands the address on. A message's links carry only inert addresses, which
// the shown documents' link books turn back into what was sent; the reader's
// own rule decides what any other address opens.
import { listen, type UnlistenFn } from '@/shell/event';
import { linkToOpen } from './frameLinks';
import { isInertLink, shownLinkAddress } from './messageLinks';

function addressToOpen(url: string): string | null {
  return isInertLink(url) ? shownLinkAddress(url) : linkToOpen(url);
}

export const LINK_CLICKED_EVENT = 'webshell://link-clicked';

export function routeShellLinks(open: (address: string) => void): Promise<UnlistenFn> {
  return listen<{ url?: unknown } | null>(LINK_CLICKED_EVENT, (event) => {
    const url = event.payload?.url;
    const address = typeof url === 'string' ? addressToOpen(url) : null;
    if (address !== null) open(address);
  });
}
