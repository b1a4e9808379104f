import { describe, expect, it } from 'vitest';
import { mailRoute, messageFromParam, selectionFromParam } from '@/mail/routeView';

describe('route and view', () => {
  it.each([
    [undefined, { kind: 'unified', role: 'inbox' }],
    ['', { kind: 'unified', role: 'inbox' }],
    ['inbox', { kind: 'unified', role: 'inbox' }],
    ['flagged', { kind: 'unified', role: 'flagged' }],
    ['fld-42', { kind: 'folder', folderId: 'fld-42' }],
    [['fld-1', 'fld-2'], { kind: 'folder', folderId: 'fld-1' }],
    [[], { kind: 'unified', role: 'inbox' }],
  ])('folder %o is the view %o', (param, selection) => {
    expect(selectionFromParam(param)).toEqual(selection);
  });

  it.each([
    [undefined, null],
    ['', null],
    ['msg-7', 'msg-7'],
    [['msg-1', 'msg-2'], 'msg-1'],
  ])('message %o opens %o', (param, id) => {
    expect(messageFromParam(param)).toBe(id);
  });

  it.each([
    [{ kind: 'unified', role: 'inbox' } as const, null, { folder: 'inbox' }],
    [{ kind: 'unified', role: 'flagged' } as const, 'm1', { folder: 'flagged', message: 'm1' }],
    [{ kind: 'folder', folderId: 'f9' } as const, 'm2', { folder: 'f9', message: 'm2' }],
  ])('%o with %s routes to %o', (selection, message, params) => {
    expect(mailRoute(selection, message)).toEqual({ name: 'mail', params });
  });
});
