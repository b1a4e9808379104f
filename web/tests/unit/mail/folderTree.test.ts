import { beforeEach, describe, expect, it } from 'vitest';
import type { Folder } from '@/api';
import {
  buildFolderTree,
  folderCount,
  folderLabel,
  moveRows,
  parentPath,
  visibleFolderRows,
  type FolderNode,
} from '@/mail/folderTree';
import { readCollapsedFolders, useCollapsedFolders } from '@/composables/mail/useCollapsedFolders';
import { setLocale } from '@/i18n';
import { folder } from './fixtures';

function shape(nodes: FolderNode[]): unknown[] {
  return nodes.map((node) => (node.children.length === 0 ? node.folder.id : { [node.folder.id]: shape(node.children) }));
}

function rows(folders: Folder[], collapsed: string[] = []) {
  return visibleFolderRows(buildFolderTree(folders), new Set(collapsed)).map((r) => `${'  '.repeat(r.depth)}${r.folder.id}`);
}

describe('parent paths', () => {
  it.each([
    ['Projects/2024', '/', 'Projects'],
    ['Projects', '/', null],
    ['/Leading', '/', null],
    ['INBOX.Work.Old', '.', 'INBOX.Work'],
    ['A/B', '', 'A'],
  ])('%s with "%s" has parent %s', (name, delimiter, expected) => {
    expect(parentPath({ name, delimiter })).toBe(expected);
  });
});

describe('building the tree', () => {
  it('matches parents exactly, then ignoring case', () => {
    const tree = buildFolderTree([
      folder({ id: 'p', name: 'Projects' }),
      folder({ id: 'p24', name: 'Projects/2024' }),
      folder({ id: 'old', name: 'projects/old' }),
    ]);
    expect(shape(tree)).toEqual([{ p: ['p24', 'old'] }]);
  });

  it('prefers the exact match over an earlier case-insensitive one', () => {
    const tree = buildFolderTree([
      folder({ id: 'lower', name: 'work' }),
      folder({ id: 'exact', name: 'Work' }),
      folder({ id: 'child', name: 'Work/Q1' }),
    ]);
    const exact = tree.find((node) => node.folder.id === 'exact')!;
    const lower = tree.find((node) => node.folder.id === 'lower')!;
    expect(exact.children.map((node) => node.folder.id)).toEqual(['child']);
    expect(lower.children).toEqual([]);
  });

  it('a name that begins with its delimiter is a top node, an empty delimiter means "/"', () => {
    const tree = buildFolderTree([
      folder({ id: 'lead', name: '/Odd' }),
      folder({ id: 'a', name: 'A', delimiter: '' }),
      folder({ id: 'ab', name: 'A/B', delimiter: '' }),
    ]);
    expect(shape(tree)).toEqual([{ a: ['ab'] }, 'lead']);
  });

  it('a folder whose parent is missing is a top node', () => {
    const tree = buildFolderTree([folder({ id: 'orphan', name: 'Gone/Child' }), folder({ id: 'x', name: 'X' })]);
    expect(shape(tree)).toEqual(['orphan', 'x']);
  });

  it('sorts every level by sortOrder, then by displayName', () => {
    const tree = buildFolderTree([
      folder({ id: 'z', name: 'Zeta', sortOrder: 1 }),
      folder({ id: 'b', name: 'Beta', sortOrder: 5 }),
      folder({ id: 'a', name: 'Alpha', sortOrder: 5 }),
      folder({ id: 'a2', name: 'Alpha/Two', sortOrder: 2 }),
      folder({ id: 'a1', name: 'Alpha/One', sortOrder: 2 }),
      folder({ id: 'a0', name: 'Alpha/Zero', sortOrder: 0 }),
    ]);
    expect(shape(tree)).toEqual(['z', { a: ['a0', 'a1', 'a2'] }, 'b']);
  });
});

describe('visible rows', () => {
  const folders = [
    folder({ id: 'box', name: '[Gmail]', selectable: false, sortOrder: 0 }),
    folder({ id: 'sent', name: '[Gmail]/Sent', role: 'sent', sortOrder: 1 }),
    folder({ id: 'all', name: '[Gmail]/All', role: 'all', sortOrder: 2 }),
    folder({ id: 'p', name: 'Projects', sortOrder: 3 }),
    folder({ id: 'p1', name: 'Projects/One' }),
    folder({ id: 'p11', name: 'Projects/One/Deep' }),
  ];

  it('lifts the children of an unselectable container to its depth', () => {
    expect(rows(folders)).toEqual(['sent', 'all', 'p', '  p1', '    p11']);
  });

  it('collapsing a container hides nothing', () => {
    expect(rows(folders, ['box'])).toEqual(['sent', 'all', 'p', '  p1', '    p11']);
  });

  it('a collapsed folder hides its children and keeps its chevron', () => {
    expect(rows(folders, ['p1'])).toEqual(['sent', 'all', 'p', '  p1']);
    const shown = visibleFolderRows(buildFolderTree(folders), new Set(['p1']));
    expect(shown.find((r) => r.folder.id === 'p1')).toMatchObject({ hasChildren: true, collapsed: true, depth: 1 });
  });

  it('ids of folders that no longer exist change nothing', () => {
    expect(rows(folders, ['gone'])).toEqual(rows(folders));
  });

  it('a mailbox without folders shows no rows', () => {
    expect(rows([])).toEqual([]);
  });
});

describe('labels and counts', () => {
  beforeEach(() => setLocale('en'));

  it.each([
    [{ role: 'inbox', displayName: 'INBOX' }, 'Inbox'],
    [{ role: 'all', displayName: '[Gmail]/All' }, 'All Mail'],
    [{ role: '', displayName: 'Receipts' }, 'Receipts'],
    [{ role: 'unknown-role', displayName: 'Mine' }, 'Mine'],
  ] as const)('%o is shown as %s', (f, label) => {
    expect(folderLabel(f as Pick<Folder, 'role' | 'displayName'>)).toBe(label);
  });

  it.each([
    ['inbox', 4, 4],
    ['drafts', 2, 2],
    ['', 7, 7],
    ['trash', 3, null],
    ['junk', 3, null],
    ['sent', 3, null],
    ['inbox', 0, null],
  ] as const)('role "%s" with %i unread shows %s', (role, unreadCount, shown) => {
    expect(folderCount({ role, unreadCount })).toBe(shown);
  });
});

describe('move rows', () => {
  const folders = [
    folder({ id: 'i', name: 'INBOX', role: 'inbox' }),
    folder({ id: 'box', name: '[Gmail]', selectable: false }),
    folder({ id: 'w', name: 'Work.Clients.Acme', delimiter: '.', displayName: 'Acme' }),
  ];

  it('lists selectable folders with depth and path', () => {
    expect(moveRows(folders, '').map((r) => [r.folder.id, r.depth, r.path, r.label])).toEqual([
      ['i', 0, 'INBOX', 'Inbox'],
      ['w', 2, 'Work / Clients / Acme', 'Acme'],
    ]);
  });

  it.each([
    ['  ACME ', ['w']],
    ['clients', ['w']],
    ['inbox', ['i']],
    ['nothing-like-it', []],
  ])('search "%s" keeps %o', (search, ids) => {
    expect(moveRows(folders, search).map((r) => r.folder.id)).toEqual(ids);
  });
});

describe('the collapsed set in storage', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ['missing', null, []],
    ['not JSON', '[oops', []],
    ['not a list', '{"a":1}', []],
    ['a list with odd entries', '["f1", 2, null, "f2"]', ['f1', 'f2']],
  ])('%s gives %o', (_name, text, ids) => {
    if (text !== null) localStorage.setItem('quorvelle.collapsedFolders', text);
    expect([...readCollapsedFolders()]).toEqual(ids);
  });

  it('every toggle is written back', () => {
    const { collapsed, toggle } = useCollapsedFolders();
    toggle('f1');
    toggle('f2');
    toggle('f1');
    expect([...collapsed.value]).toEqual(['f2']);
    expect(JSON.parse(localStorage.getItem('quorvelle.collapsedFolders')!)).toEqual(['f2']);
    expect([...useCollapsedFolders().collapsed.value]).toEqual(['f2']);
  });
});
