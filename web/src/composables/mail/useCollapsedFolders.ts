// The folders whose children the sidebar hides, kept in the web view's storage.
import { ref, type Ref } from 'vue';

export const COLLAPSED_FOLDERS_KEY = 'quorvelle.collapsedFolders';

/** The stored set; missing, unreadable or malformed storage gives an empty set. */
export function readCollapsedFolders(storage: Pick<Storage, 'getItem'> | undefined): Set<string> {
  try {
    const parsed: unknown = JSON.parse(storage?.getItem(COLLAPSED_FOLDERS_KEY) ?? '[]');
    if (!Array.isArray(parsed)) return new Set();
    return new Set(parsed.filter((id): id is string => typeof id === 'string'));
  } catch {
    return new Set();
  }
}

function browserStorage(): Storage | undefined {
  try {
    return typeof localStorage === 'undefined' ? undefined : localStorage;
  } catch {
    return undefined;
  }
}

export interface CollapsedFolders {
  collapsed: Readonly<Ref<ReadonlySet<string>>>;
  toggle: (folderId: string) => void;
}

export function useCollapsedFolders(): CollapsedFolders {
  const storage = browserStorage();
  const collapsed = ref<ReadonlySet<string>>(readCollapsedFolders(storage));

  function toggle(folderId: string): void {
    const next = new Set(collapsed.value);
    if (next.has(folderId)) next.delete(folderId);
    else next.add(folderId);
    collapsed.value = next;
    try {
      storage?.setItem(COLLAPSED_FOLDERS_KEY, JSON.stringify([...next]));
    } catch {
      // A full or refused storage only loses the memory of this change.
    }
  }

  return { collapsed, toggle };
}
