// The current view of the mail list and the key that tells two views apart.

export type UnifiedRole = 'inbox' | 'flagged';

export type Selection = { kind: 'unified'; role: UnifiedRole } | { kind: 'folder'; folderId: string };

export const ALL_INBOXES: Selection = { kind: 'unified', role: 'inbox' };

/** Two selections are the same view exactly when their keys are equal. */
export function selectionKey(selection: Selection): string {
  return selection.kind === 'unified' ? `unified:${selection.role}` : `folder:${selection.folderId}`;
}
