// The stored rows picture: it is painted only for the user signed in, in the
// view, size and theme it was taken in; it rebuilds received text as text and
// keeps no handler, address or unknown element, whatever the storage holds.
import { beforeEach, describe, expect, it } from 'vitest';
import {
  captureStartRows,
  clearStartRows,
  paintStartRows,
  readStartRows,
  START_ROWS_ID,
  START_ROWS_KEY,
  storeStartRows,
  type RowsPicture,
} from '@/app/startRows';

const USER = 'user-alice';

function signIn(user = USER): void {
  localStorage.setItem('quorvelle.token', 'token-1');
  localStorage.setItem(
    'quorvelle.session',
    JSON.stringify({ user: { id: user, email: 'a@x.test', emailVerified: true, isAdmin: false, displayName: 'A' }, session: null }),
  );
  localStorage.setItem('quorvelle.settings', JSON.stringify({ theme: 'light' }));
}

/** A list region as the application renders it, with received text in it. */
function region(subject: string): HTMLElement {
  const scroller = document.createElement('div');
  scroller.className = 'scroll-thin overflow-y-auto';
  scroller.setAttribute('data-testid', 'message-scroller');
  const list = document.createElement('div');
  list.setAttribute('role', 'list');
  const row = document.createElement('button');
  row.className = 'relative flex w-full';
  row.setAttribute('data-id', 'm1');
  row.setAttribute('aria-label', 'Open');
  const line = document.createElement('span');
  line.className = 'truncate text-sm';
  line.textContent = subject;
  const icon = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  icon.setAttribute('viewBox', '0 0 256 256');
  const path = document.createElementNS('http://www.w3.org/2000/svg', 'path');
  path.setAttribute('d', 'M0 0L10 10');
  icon.appendChild(path);
  row.append(line, icon);
  list.appendChild(row);
  scroller.appendChild(list);
  document.body.appendChild(scroller);
  return scroller;
}

function painted(): HTMLElement | null {
  return document.getElementById(START_ROWS_ID);
}

function stored(): RowsPicture {
  return JSON.parse(localStorage.getItem(START_ROWS_KEY)!) as RowsPicture;
}

beforeEach(() => {
  localStorage.clear();
  document.body.replaceChildren();
  document.documentElement.className = '';
  history.replaceState(null, '', '/');
});

describe('the stored rows picture', () => {
  it('is painted from storage with the same markup, received text as text', () => {
    signIn();
    const hostile = '<img src=x onerror="alert(1)">Invoice';
    storeStartRows(localStorage, captureStartRows(region(hostile), USER)!);
    document.body.replaceChildren();
    expect(paintStartRows(window)).toBe(true);
    const layer = painted()!;
    expect(layer.getAttribute('aria-hidden')).toBe('true');
    expect(layer.querySelector('.truncate.text-sm')?.textContent).toBe(hostile);
    expect(layer.querySelector('img')).toBeNull();
    expect(layer.querySelector('svg path')?.namespaceURI).toBe('http://www.w3.org/2000/svg');
    // Ids and data attributes stay with the application's own rows.
    expect(layer.querySelector('[data-id], [data-testid], [aria-label]')).toBeNull();
  });

  it.each([
    ['no token', () => localStorage.removeItem('quorvelle.token')],
    ['another user signed in', () => signIn('user-bob')],
    ['no session copy', () => localStorage.removeItem('quorvelle.session')],
    ['another view', () => history.replaceState(null, '', '/mail/sent')],
    ['another theme', () => localStorage.setItem('quorvelle.settings', JSON.stringify({ theme: 'dark' }))],
    ['another window size', () => localStorage.setItem(START_ROWS_KEY, JSON.stringify({ ...stored(), viewport: { width: 1, height: 1 } }))],
    ['another format', () => localStorage.setItem(START_ROWS_KEY, JSON.stringify({ ...stored(), v: 99 }))],
    ['an unknown element', () => localStorage.setItem(START_ROWS_KEY, JSON.stringify({ ...stored(), root: { t: 'script', c: ['alert(1)'] } }))],
    ['a nested unknown element', () => localStorage.setItem(START_ROWS_KEY, JSON.stringify({ ...stored(), root: { t: 'div', c: [{ t: 'iframe' }] } }))],
    ['a broken copy', () => localStorage.setItem(START_ROWS_KEY, '{not json')],
  ])('is not painted with %s', (_name, change) => {
    signIn();
    storeStartRows(localStorage, captureStartRows(region('Hello'), USER)!);
    document.body.replaceChildren();
    change();
    expect(readStartRows(localStorage, window)).toBeNull();
    expect(paintStartRows(window)).toBe(false);
    expect(painted()).toBeNull();
  });

  it('is painted on the paths a start opens the unified inbox on', () => {
    signIn();
    storeStartRows(localStorage, captureStartRows(region('Hello'), USER)!);
    for (const path of ['/', '/mail', '/mail/inbox']) {
      history.replaceState(null, '', path);
      expect(readStartRows(localStorage, window), path).not.toBeNull();
    }
  });

  it('keeps no handler, address or unknown attribute from a tampered copy', () => {
    signIn();
    storeStartRows(localStorage, captureStartRows(region('Hello'), USER)!);
    const picture = stored();
    picture.root.a = [
      ['class', 'a'],
      ['onclick', 'alert(1)'],
      ['style', 'background-image: url(https://tracker.example/p.gif)'],
      ['href', 'javascript:alert(1)'],
    ];
    picture.style.push(['background-image', 'url(https://tracker.example/q.gif)']);
    localStorage.setItem(START_ROWS_KEY, JSON.stringify(picture));
    document.body.replaceChildren();
    expect(paintStartRows(window)).toBe(true);
    const root = painted()!.firstElementChild!;
    expect([...root.attributes].map((attribute) => attribute.name).sort()).toEqual(['class', 'style']);
    expect(root.getAttribute('style')).not.toContain('url(');
    expect(painted()!.getAttribute('style')).not.toContain('url(');
  });

  it('is removed by clearing', () => {
    signIn();
    storeStartRows(localStorage, captureStartRows(region('Hello'), USER)!);
    clearStartRows(localStorage);
    expect(localStorage.getItem(START_ROWS_KEY)).toBeNull();
  });
});
