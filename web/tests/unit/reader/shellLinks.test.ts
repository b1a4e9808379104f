import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createLinkBook, showLinkBook } from '@/reader/messageLinks';
import { LINK_CLICKED_EVENT, routeShellLinks } from '@/reader/shellLinks';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../shell/fakeBridge';

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge();
});

afterEach(() => removeFakeBridge());

describe('links the shell hands on from a message body', () => {
  it.each([
    ['https://example.com/guide', 'https://example.com/guide'],
    ['HTTP://EXAMPLE.COM', 'HTTP://EXAMPLE.COM'],
    ['mailto:anna@example.com', 'mailto:anna@example.com'],
    ['tel:+441234', 'tel:+441234'],
    ['quorvelle://mail/inbox', 'quorvelle://mail/inbox'],
    ['javascript:alert(1)', null],
    ['data:text/html,<script>x</script>', null],
    ['file:///etc/passwd', null],
    ['ftp://example.com', null],
  ])('%s opens %s', async (url, expected) => {
    const open = vi.fn();
    await routeShellLinks(open);
    bridge.dispatch(LINK_CLICKED_EVENT, { url });
    expect(open.mock.calls).toEqual(expected === null ? [] : [[expected]]);
  });

  it.each([[null], [{}], [{ url: 42 }], ['https://example.com']])('a payload of %o opens nothing', async (payload) => {
    const open = vi.fn();
    await routeShellLinks(open);
    bridge.dispatch(LINK_CLICKED_EVENT, payload);
    expect(open).not.toHaveBeenCalled();
  });

  it('turns the inert address of a shown message link back into what was sent, and nothing else', async () => {
    const open = vi.fn();
    await routeShellLinks(open);
    const book = createLinkBook();
    const shown = book.linkFor('https://example.com/sent')!;
    const hide = showLinkBook(book);
    const gone = createLinkBook().linkFor('https://example.com/gone')!;
    bridge.dispatch(LINK_CLICKED_EVENT, { url: shown });
    bridge.dispatch(LINK_CLICKED_EVENT, { url: gone });
    bridge.dispatch(LINK_CLICKED_EVENT, { url: 'blob:app://localhost/0a1b' });
    hide();
    bridge.dispatch(LINK_CLICKED_EVENT, { url: shown });
    expect(open.mock.calls).toEqual([['https://example.com/sent']]);
  });

  it('stops when told', async () => {
    const open = vi.fn();
    const stop = await routeShellLinks(open);
    await stop();
    bridge.dispatch(LINK_CLICKED_EVENT, { url: 'https://example.com' });
    expect(open).not.toHaveBeenCalled();
    expect(bridge.listenerCount(LINK_CLICKED_EVENT)).toBe(0);
  });
});
