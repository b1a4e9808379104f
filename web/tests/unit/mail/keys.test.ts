import { afterEach, describe, expect, it } from 'vitest';
import { DialogHeldKeys, mailKeyCommand, type KeyContext, type KeyPress } from '@/mail/keys';

afterEach(() => {
  document.body.innerHTML = '';
});

function press(key: string, extra: Partial<KeyPress> = {}): KeyPress {
  return { key, ctrlKey: false, metaKey: false, altKey: false, defaultPrevented: false, target: document.body, ...extra };
}

function context(extra: Partial<KeyContext> = {}): KeyContext {
  return { windowDialogOpen: false, overlayOpen: false, focused: document.body, ...extra };
}

function element(html: string): Element {
  document.body.innerHTML = html;
  return document.body.querySelector('[data-focus]')!;
}

describe('plain keys', () => {
  it.each([
    ['ArrowDown', 'next'],
    ['j', 'next'],
    ['ArrowUp', 'previous'],
    ['k', 'previous'],
    ['e', 'archive'],
    ['#', 'trash'],
    ['Backspace', 'trash'],
    ['Delete', 'trash'],
    ['s', 'toggleFlag'],
    ['u', 'toggleRead'],
    ['c', 'compose'],
    ['m', 'move'],
    ['v', 'move'],
    ['/', 'search'],
    ['Escape', 'escape'],
  ])('%s means %s', (key, kind) => {
    expect(mailKeyCommand(press(key), context())?.kind).toBe(kind);
  });

  it.each([
    ['r', 'reply'],
    ['a', 'replyAll'],
    ['f', 'forward'],
  ])('%s replies as %s', (key, mode) => {
    expect(mailKeyCommand(press(key), context())).toEqual({ kind: 'reply', mode });
  });

  it.each(['E', 'x', 'Enter', 'S'])('%s means nothing (keys compare exactly)', (key) => {
    expect(mailKeyCommand(press(key), context())).toBeNull();
  });
});

describe('guards', () => {
  it.each([
    ['Delete in the search field', press('Delete'), () => context({ focused: element('<input data-focus>') })],
    ['e in a text area', press('e'), () => context({ focused: element('<textarea data-focus></textarea>') })],
    ['e in a select', press('e'), () => context({ focused: element('<select data-focus></select>') })],
    ['j in editable content', press('j'), () => context({ focused: element('<div contenteditable="true" data-focus></div>') })],
    ['Delete with the move dialog open', press('Delete'), () => context({ overlayOpen: true })],
    ['c with the compose dialog open', press('c'), () => context({ windowDialogOpen: true })],
    ['e with Alt held', press('e', { altKey: true }), () => context()],
    ['Ctrl+e', press('e', { ctrlKey: true }), () => context()],
    ['a press something already handled', press('e', { defaultPrevented: true }), () => context()],
    ['ArrowDown inside a menu', press('ArrowDown', { target: element('<div role="menu"><button data-focus></button></div>') }), () => context()],
    ['Ctrl+A in a field', press('a', { ctrlKey: true }), () => context({ focused: element('<input data-focus>') })],
    ['Cmd+D with the settings dialog open', press('d', { metaKey: true }), () => context({ windowDialogOpen: true })],
    // A dialog still closing: the stores already say closed, the focus is still in it.
    ['s with the focus in a closing dialog', press('s'), () => context({ focused: element('<div role="dialog"><div tabindex="-1" data-focus></div></div>') })],
    ['a typed at a dialog\'s own element', press('a', { target: element('<div role="alertdialog"><button data-focus></button></div>') }), () => context()],
    ['Ctrl+A in a dialog', press('a', { ctrlKey: true }), () => context({ focused: element('<div role="dialog"><button data-focus></button></div>') })],
  ])('%s does nothing', (_name, key, ctx) => {
    const built = ctx();
    expect(mailKeyCommand(key, built)).toBeNull();
  });

  it.each([
    ['Ctrl+K in a field', press('k', { ctrlKey: true }), () => context({ focused: element('<input data-focus>') })],
    ['Cmd+K in a dialog', press('K', { metaKey: true }), () => context({ windowDialogOpen: true, overlayOpen: true })],
  ])('%s still opens the search', (_name, key, ctx) => {
    expect(mailKeyCommand(key, ctx())).toEqual({ kind: 'search' });
  });

  it.each([
    ['Ctrl+A', press('a', { ctrlKey: true }), 'selectAll'],
    ['Cmd+Shift+A (either case)', press('A', { metaKey: true }), 'selectAll'],
    ['Ctrl+D', press('d', { ctrlKey: true }), 'markRead'],
    ['Ctrl+D with the move dialog open', press('D', { ctrlKey: true }), 'markRead'],
  ])('%s works outside fields', (_name, key, kind) => {
    expect(mailKeyCommand(key, context({ overlayOpen: true }))?.kind).toBe(kind);
  });
});

describe('keys held from a dialog', () => {
  it('stay the dialog\'s, repeats included, until released; then the list has them again', () => {
    const keys = new DialogHeldKeys();
    expect(keys.down('Backspace', true)).toBe(true);
    // The dialog closed under the held key: its repeats do not reach the list.
    expect(keys.down('Backspace', false)).toBe(true);
    expect(keys.down('KeyJ', false)).toBe(false);
    keys.up('Backspace');
    expect(keys.down('Backspace', false)).toBe(false);
  });

  it('are all let go when the window loses the keyboard', () => {
    const keys = new DialogHeldKeys();
    keys.down('Enter', true);
    keys.down('KeyS', true);
    keys.clear();
    expect([keys.down('Enter', false), keys.down('KeyS', false)]).toEqual([false, false]);
  });
});
