import { afterEach, describe, expect, it, vi } from 'vitest';
import { removeFakeBridge } from '../shell/fakeBridge';
import { callsOf, flush, insideShell } from './where';

afterEach(() => {
  removeFakeBridge();
  vi.useRealTimers();
  document.body.innerHTML = '';
  document.getSelection()?.removeAllRanges();
});

async function guarded() {
  insideShell();
  const { installNativeGuards } = await import('@/desktop');
  return installNativeGuards(document);
}

function contextMenuOn(target: Element, point = { clientX: 5, clientY: 5 }): boolean {
  const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, ...point });
  target.dispatchEvent(event);
  return !event.defaultPrevented;
}

describe('the context menu inside the shell', () => {
  it.each([
    ['plain text', '<p id="t">Hello</p>', false],
    ['a text field', '<input id="t" type="text">', true],
    ['a search field', '<input id="t" type="search">', true],
    ['a text area', '<textarea id="t"></textarea>', true],
    ['editable content', '<div contenteditable="true"><b id="t">x</b></div>', true],
    ['a disabled text field', '<input id="t" disabled>', false],
    ['a checkbox', '<input id="t" type="checkbox">', false],
    ['a button input', '<input id="t" type="submit">', false],
    ['a link with an address', '<a href="https://example.org"><span id="t">site</span></a>', true],
    ['a link without an address', '<a><span id="t">nothing</span></a>', false],
    ['a button', '<button id="t">Send</button>', false],
  ])('on %s opens: %s', async (_name, html, opens) => {
    const remove = await guarded();
    document.body.innerHTML = html;
    expect(contextMenuOn(document.getElementById('t')!)).toBe(opens);
    remove();
  });

  it('opens on a selection from the keyboard, and never on an empty selection', async () => {
    const remove = await guarded();
    document.body.innerHTML = '<p id="t">Hello world</p>';
    const text = document.getElementById('t')!;
    expect(contextMenuOn(text, { clientX: 0, clientY: 0 })).toBe(false);
    const range = document.createRange();
    range.selectNodeContents(text);
    document.getSelection()!.addRange(range);
    expect(contextMenuOn(text, { clientX: 0, clientY: 0 })).toBe(true);
    remove();
  });

  it('opens at a point inside the selection and not outside it', async () => {
    const remove = await guarded();
    document.body.innerHTML = '<p id="t">Hello world</p><p id="o">elsewhere</p>';
    const range = document.createRange();
    range.selectNodeContents(document.getElementById('t')!);
    vi.spyOn(range, 'getClientRects').mockReturnValue([
      { left: 10, right: 90, top: 10, bottom: 30 } as DOMRect,
    ] as unknown as DOMRectList);
    document.getSelection()!.addRange(range);
    expect(contextMenuOn(document.getElementById('t')!, { clientX: 50, clientY: 20 })).toBe(true);
    expect(contextMenuOn(document.getElementById('o')!, { clientX: 50, clientY: 60 })).toBe(false);
    remove();
  });

  it('leaves an event the page handled alone, and the remover takes the guards off', async () => {
    const remove = await guarded();
    document.body.innerHTML = '<p id="t">Hello</p>';
    const own = vi.fn((event: Event) => event.preventDefault());
    const text = document.getElementById('t')!;
    text.addEventListener('contextmenu', own);
    expect(contextMenuOn(text)).toBe(false);
    expect(own).toHaveBeenCalledTimes(1);
    text.removeEventListener('contextmenu', own);
    remove();
    expect(contextMenuOn(text)).toBe(true);
  });
});

describe('keys and zoom inside the desktop shell', () => {
  it.each([
    ['F5', { key: 'F5' }, true],
    ['Ctrl+R', { key: 'r', ctrlKey: true }, true],
    ['Ctrl+Shift+R', { key: 'R', ctrlKey: true, shiftKey: true }, true],
    ['Cmd+R', { key: 'r', metaKey: true }, true],
    ['Ctrl+Alt+R', { key: 'r', ctrlKey: true, altKey: true }, false],
    ['R alone', { key: 'r' }, false],
    ['Ctrl+=', { key: '=', ctrlKey: true }, true],
    ['Ctrl++', { key: '+', ctrlKey: true, shiftKey: true }, true],
    ['Ctrl+-', { key: '-', ctrlKey: true }, true],
    ['Ctrl+0', { key: '0', ctrlKey: true }, true],
    ['Ctrl+keypad add', { key: '+', code: 'NumpadAdd', ctrlKey: true }, true],
    ['Ctrl+keypad 0', { key: 'Insert', code: 'Numpad0', ctrlKey: true }, true],
    ['Ctrl+Alt+0', { key: '0', ctrlKey: true, altKey: true }, false],
    ['Ctrl+1', { key: '1', ctrlKey: true }, false],
    ['Ctrl+A', { key: 'a', ctrlKey: true }, false],
  ])('%s is suppressed: %s', async (_name, init, suppressed) => {
    const remove = await guarded();
    document.body.innerHTML = '<input id="t">';
    const seenByPage = vi.fn();
    document.getElementById('t')!.addEventListener('keydown', (event) => seenByPage(event.defaultPrevented));
    const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
    document.getElementById('t')!.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(suppressed);
    // Suppressed before the page's own handlers run.
    expect(seenByPage).toHaveBeenCalledWith(suppressed);
    remove();
  });

  it.each([
    ['a wheel turn with Ctrl', { ctrlKey: true }, true],
    ['a wheel turn with Ctrl and Alt', { ctrlKey: true, altKey: true }, false],
    ['a plain wheel turn', {}, false],
  ])('%s is suppressed: %s', async (_name, init, suppressed) => {
    const remove = await guarded();
    const event = new WheelEvent('wheel', { bubbles: true, cancelable: true, deltaY: 10, ...init });
    // The test DOM's wheel events leave out the modifier keys.
    for (const [key, value] of Object.entries(init)) Object.defineProperty(event, key, { value });
    document.body.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(suppressed);
    remove();
  });

  it('also guards another document, such as the message frame', async () => {
    insideShell();
    const { installNativeGuards } = await import('@/desktop');
    const frameDoc = document.implementation.createHTMLDocument('message');
    frameDoc.body.innerHTML = '<p id="t">Quoted text</p>';
    const remove = installNativeGuards(frameDoc);
    expect(contextMenuOn(frameDoc.getElementById('t')!)).toBe(false);
    const key = new KeyboardEvent('keydown', { key: 'F5', bubbles: true, cancelable: true });
    frameDoc.body.dispatchEvent(key);
    expect(key.defaultPrevented).toBe(true);
    remove();
  });
});

describe('the window chrome', () => {
  async function chrome() {
    const bridge = insideShell();
    const { setupWindowChrome } = await import('@/desktop');
    return { bridge, setup: () => setupWindowChrome(document) };
  }

  function press(target: Element, detail = 1, button = 0): MouseEvent {
    const event = new MouseEvent('mousedown', { bubbles: true, cancelable: true, button, detail });
    target.dispatchEvent(event);
    return event;
  }

  it('drags by a drag region, maximises on a double press, and leaves controls alone', async () => {
    const { bridge, setup } = await chrome();
    await setup();
    document.body.innerHTML = `
      <header class="drag-region"><span id="title">Inbox</span><button id="b">New</button>
        <div class="no-drag"><span id="nd">x</span></div><div role="separator" id="sep"></div><input id="in"></header>
      <main><p id="out">body</p></main>`;
    const dragged = () => callsOf(bridge, 'window|start_dragging').length;
    const maximised = () => callsOf(bridge, 'window|toggle_maximize').length;
    expect(press(document.getElementById('title')!).defaultPrevented).toBe(true);
    expect([dragged(), maximised()]).toEqual([1, 0]);
    press(document.getElementById('title')!, 2);
    expect([dragged(), maximised()]).toEqual([1, 1]);
    for (const id of ['b', 'nd', 'sep', 'in', 'out']) expect(press(document.getElementById(id)!).defaultPrevented).toBe(false);
    press(document.getElementById('title')!, 1, 2);
    expect([dragged(), maximised()]).toEqual([1, 1]);
  });

  it('logs a failing gesture as a warning', async () => {
    const { bridge, setup } = await chrome();
    bridge.answer('window|start_dragging', new Error('no pointer grab'));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await setup();
    document.body.innerHTML = '<div class="drag-region" id="d"></div>';
    press(document.getElementById('d')!);
    await flush();
    expect(warn).toHaveBeenCalledWith('Window gesture failed', expect.anything());
    warn.mockRestore();
  });

  it('applies only the answer to the latest full-screen question, and asks again 400 ms after the last change', async () => {
    const { bridge, setup } = await chrome();
    vi.useFakeTimers();
    const pending: ((value: boolean) => void)[] = [];
    bridge.invoke.mockImplementation(async (cmd: string) =>
      cmd === 'window|is_fullscreen' ? new Promise<boolean>((resolve) => pending.push(resolve)) : null,
    );
    await setup();
    const root = document.documentElement;
    expect(pending).toHaveLength(1);
    bridge.dispatch('webshell://resized', { width: 800, height: 600 });
    expect(pending).toHaveLength(2);
    // The later answer arrives first; the older one must not undo it.
    pending[1]!(true);
    await flush();
    pending[0]!(false);
    await flush();
    expect(root.classList.contains('native-fullscreen')).toBe(true);

    bridge.dispatch('webshell://focus-changed', true);
    expect(pending).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(399);
    expect(pending).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(pending).toHaveLength(4);
    pending[2]!(true);
    pending[3]!(false);
    await flush();
    expect(root.classList.contains('native-fullscreen')).toBe(false);
  });

  it('sets the overlay title bar class only on macOS', async () => {
    const { setup } = await chrome();
    await setup();
    expect(document.documentElement.classList.contains('native-window-chrome')).toBe(false);
  });
});
