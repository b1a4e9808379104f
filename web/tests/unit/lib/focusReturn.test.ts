// Where the focus goes back to when a surface closes: the opener, else the
// button of the menu the opener sat in, else the caller's fallback, else where
// the dialog around the opener came from.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { canTakeFocus, captureFocusReturn, focusIsLost, registerPanel, setFocusHome } from '@/lib/focusReturn';

// jsdom lays nothing out: an element in the page counts as shown.
beforeEach(() => {
  vi.spyOn(Element.prototype, 'getClientRects').mockImplementation(function (this: Element) {
    return (this.isConnected ? [new DOMRect(0, 0, 10, 10)] : []) as unknown as DOMRectList;
  });
});

afterEach(() => {
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

function page(html: string): void {
  document.body.innerHTML = html;
}

function byId(id: string): HTMLElement {
  return document.getElementById(id)!;
}

const activeId = () => (document.activeElement === document.body ? 'body' : document.activeElement?.id);

const MENU = `
  <button id="profile">Profile</button>
  <div role="menu" id="menu-1" aria-labelledby="profile">
    <div role="menuitem" tabindex="-1" id="settings-item">Settings</div>
  </div>`;

describe('captureFocusReturn', () => {
  it('gives the focus back to the opener while it stands', () => {
    page('<button id="row">Row</button><input id="search">');
    byId('row').focus();
    const back = captureFocusReturn();
    byId('search').focus();
    byId('search').remove();
    expect(focusIsLost()).toBe(true);
    expect(back.restore()).toBe(true);
    expect(activeId()).toBe('row');
  });

  it('a menu item gone with its menu hands over to the menu\'s button', () => {
    page(MENU);
    byId('settings-item').focus();
    const back = captureFocusReturn();
    byId('menu-1').remove();
    expect(back.restore()).toBe(true);
    expect(activeId()).toBe('profile');
  });

  it('finds the button through aria-controls when the menu names none', () => {
    page(`<button id="more" aria-controls="menu-2">More</button>
      <div role="menu" id="menu-2"><div role="menuitem" tabindex="-1" id="move-item">Move</div></div>`);
    byId('move-item').focus();
    const back = captureFocusReturn();
    byId('more').removeAttribute('aria-controls');
    byId('menu-2').remove();
    back.restore();
    expect(activeId()).toBe('more');
  });

  it.each([
    ['disabled', (element: HTMLElement) => element.setAttribute('disabled', '')],
    ['inert', (element: HTMLElement) => element.setAttribute('inert', '')],
    ['removed', (element: HTMLElement) => element.remove()],
  ])('skips an opener that is %s and takes the fallback', (_name, spoil) => {
    page('<button id="row">Row</button><button id="search-button">Search</button>');
    byId('row').focus();
    const back = captureFocusReturn({ fallback: () => byId('search-button') });
    spoil(byId('row'));
    expect(back.restore()).toBe(true);
    expect(activeId()).toBe('search-button');
  });

  it('from inside a dialog that is gone too, falls back to where that dialog came from', () => {
    page(`${MENU}<div role="dialog" id="settings"><button id="add-mailbox">Add mailbox</button></div>`);
    byId('settings-item').focus();
    registerPanel(byId('settings'), captureFocusReturn());
    byId('menu-1').remove();
    byId('add-mailbox').focus();
    const back = captureFocusReturn();
    byId('settings').remove();
    expect(back.restore()).toBe(true);
    expect(activeId()).toBe('profile');
  });

  it('with everything it remembered gone, goes to the page\'s home, until that is released', () => {
    page('<button id="row">Row</button><div id="list" tabindex="-1"></div>');
    const release = setFocusHome(() => byId('list'));
    byId('row').focus();
    const back = captureFocusReturn();
    byId('row').remove();
    expect(back.restore()).toBe(true);
    expect(activeId()).toBe('list');
    release();
    byId('list').blur();
    expect(back.restore()).toBe(false);
  });

  it('answers false when nothing is left to go back to', () => {
    page('<button id="row">Row</button>');
    byId('row').focus();
    const back = captureFocusReturn();
    byId('row').remove();
    expect(back.restore()).toBe(false);
    expect(activeId()).toBe('body');
  });
});

describe('focusIsLost', () => {
  it('holds on <body> and inside the surface that is leaving, not elsewhere', () => {
    page('<div id="panel"><button id="inside">In</button></div><button id="outside">Out</button>');
    byId('inside').focus();
    expect(focusIsLost(byId('panel'))).toBe(true);
    byId('outside').focus();
    expect(focusIsLost(byId('panel'))).toBe(false);
    expect(focusIsLost()).toBe(false);
    byId('outside').blur();
    expect(focusIsLost()).toBe(true);
  });

  it('canTakeFocus refuses what is not in the page', () => {
    const loose = document.createElement('button');
    expect(canTakeFocus(loose)).toBe(false);
    expect(canTakeFocus(null)).toBe(false);
  });
});
