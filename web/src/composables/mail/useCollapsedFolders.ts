// The folders whose children the sidebar hides, kept in the web view's storage.
import { ref, type Ref } from 'vue';
import { readJson, writeJson } from '@/lib/storage';

export const COLLAPSED_FOLDERS_KEY = 'quorvelle.collapsedFolders';

/** The stored set; missing, unreadable or malformed storage gives an empty set. */
export function readCollapsedFolders(): Set<string> {
  const ids = readJson(COLLAPSED_FOLDERS_KEY, (value) =>
    Array.isArray(value) ? value.filter((id): id is string => typeof id === 'string') : undefined,
  );
  return new Set(ids);
}

export interface CollapsedFolders {
  collapsed: Readonly<Ref<ReadonlySet<string>>>;
  toggle: (folderId: string) => void;
}

export function useCollapsedFolders(): CollapsedFolders {
  const collapsed = ref<ReadonlySet<string>>(readCollapsedFolders());

  function toggle(folderId: string): void {
    const next = new Set(collapsed.value);
    if (next.has(folderId)) next.delete(folderId);
    else next.add(folderId);
    collapsed.value = next;
    // A full or refused storage only loses the memory of this change.
    writeJson(COLLAPSED_FOLDERS_KEY, [...next]);
  }

  return { collapsed, toggle };
}
