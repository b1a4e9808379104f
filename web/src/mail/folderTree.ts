// The folder tree of one mailbox, built from the folders' full paths and
// delimiters, and the rows the sidebar shows of it.
import type { Folder } from '@/api';
import { t } from '@/i18n';

export interface FolderNode {
  folder: Folder;
  children: FolderNode[];
}

export interface FolderRow {
  folder: Folder;
  depth: number;
  /** The node has children, shown or hidden. */
  hasChildren: boolean;
  collapsed: boolean;
}

function delimiterOf(folder: Pick<Folder, 'delimiter'>): string {
  return folder.delimiter === '' ? '/' : folder.delimiter;
}

// The user agent's locale comparison, built once: it runs for every pair sorted.
const collator = new Intl.Collator();

function sortLevel(nodes: FolderNode[]): void {
  nodes.sort(
    (a, b) => a.folder.sortOrder - b.folder.sortOrder || collator.compare(a.folder.displayName, b.folder.displayName),
  );
  for (const node of nodes) sortLevel(node.children);
}

/** The parent path of a folder's name: the text before its last delimiter, unless that is the first character. */
export function parentPath(folder: Pick<Folder, 'name' | 'delimiter'>): string | null {
  const at = folder.name.lastIndexOf(delimiterOf(folder));
  return at > 0 ? folder.name.slice(0, at) : null;
}

/** Top nodes of one mailbox's folders, every level sorted by `sortOrder`, then `displayName`. */
export function buildFolderTree(folders: readonly Folder[]): FolderNode[] {
  const nodes = folders.map((folder) => ({ folder, children: [] as FolderNode[] }));
  const byName = new Map<string, FolderNode>();
  for (const node of nodes) byName.set(node.folder.name, node);
  // Built on the first parent not found by its exact name; the first folder of a name wins, as a search would.
  let byLowerName: Map<string, FolderNode> | null = null;
  const lowerNamed = (path: string): FolderNode | undefined => {
    if (byLowerName === null) {
      byLowerName = new Map();
      for (const node of nodes) {
        const lower = node.folder.name.toLowerCase();
        if (!byLowerName.has(lower)) byLowerName.set(lower, node);
      }
    }
    return byLowerName.get(path.toLowerCase());
  };
  const tops: FolderNode[] = [];
  for (const node of nodes) {
    const path = parentPath(node.folder);
    let parent: FolderNode | undefined;
    if (path !== null) {
      parent = byName.get(path) ?? lowerNamed(path);
    }
    if (parent !== undefined && parent !== node) parent.children.push(node);
    else tops.push(node);
  }
  sortLevel(tops);
  return tops;
}

/**
 * The rows shown: containers that hold no mail are left out with their
 * children lifted into their place, and collapsed folders hide their children.
 */
export function visibleFolderRows(tree: readonly FolderNode[], collapsed: ReadonlySet<string>): FolderRow[] {
  const rows: FolderRow[] = [];
  // A path already walked guards against a cycle of parents in odd data.
  const walking = new Set<FolderNode>();
  function walk(level: readonly FolderNode[], depth: number): void {
    for (const node of level) {
      if (walking.has(node)) continue;
      walking.add(node);
      if (!node.folder.selectable) {
        walk(node.children, depth);
      } else {
        const isCollapsed = collapsed.has(node.folder.id);
        rows.push({ folder: node.folder, depth, hasChildren: node.children.length > 0, collapsed: isCollapsed });
        if (!isCollapsed) walk(node.children, depth + 1);
      }
      walking.delete(node);
    }
  }
  walk(tree, 0);
  return rows;
}

/** The name shown for a folder: the catalog's name of its role, else its own. */
export function folderLabel(folder: Pick<Folder, 'role' | 'displayName'>): string {
  if (folder.role === '') return folder.displayName;
  const key = `folders.${folder.role}`;
  const text = t(key);
  return text === key ? folder.displayName : text;
}

const UNCOUNTED_ROLES: ReadonlySet<string> = new Set(['trash', 'junk', 'sent']);

/** The unread count a folder row shows, or null for none. */
export function folderCount(folder: Pick<Folder, 'role' | 'unreadCount'>): number | null {
  if (folder.unreadCount === 0 || UNCOUNTED_ROLES.has(folder.role)) return null;
  return folder.unreadCount;
}

export interface MoveRow {
  folder: Folder;
  depth: number;
  /** The full path with " / " between its parts. */
  path: string;
  label: string;
}

/** The folders a move can go to, in the store's order, filtered by the search text. */
export function moveRows(folders: readonly Folder[], search: string): MoveRow[] {
  const needle = search.trim().toLowerCase();
  const rows: MoveRow[] = [];
  for (const folder of folders) {
    if (!folder.selectable) continue;
    const parts = folder.name.split(delimiterOf(folder));
    const row = {
      folder,
      depth: Math.max(0, parts.length - 1),
      path: parts.join(' / '),
      label: folderLabel(folder),
    };
    if (needle === '' || row.label.toLowerCase().includes(needle) || folder.name.toLowerCase().includes(needle)) {
      rows.push(row);
    }
  }
  return rows;
}
