// Creating, renaming and deleting folders from the sidebar. Each asks through
// the page's prompt dialog, calls the service and then reloads the folders.
import type { Folder } from '@/api';
import { mailApi } from '@/api';
import { t } from '@/i18n';
import { selectionKey, useMailStore, type Selection } from '@/stores/mail';
import { useUiStore } from '@/stores/ui';
import { errorText } from '@/lib/errors';

export interface FolderActions {
  createFolder: (accountId: string, parent?: Folder) => Promise<void>;
  renameFolder: (folder: Folder) => Promise<void>;
  deleteFolder: (folder: Folder, current: () => Selection) => Promise<void>;
}

export function useFolderActions(onSelect: (selection: Selection) => void): FolderActions {
  const ui = useUiStore();
  const mail = useMailStore();

  async function run(request: () => Promise<unknown>): Promise<void> {
    try {
      await request();
      await mail.loadAccounts();
    } catch (error) {
      ui.toast(errorText(error), 'error');
    }
  }

  async function createFolder(accountId: string, parent?: Folder): Promise<void> {
    const name = await ui.ask({
      title: t(parent === undefined ? 'sidebar.newFolder' : 'sidebar.newSubfolder'),
      label: t('sidebar.folderName'),
      value: '',
      confirm: t('app.save'),
    });
    if (name === null) return;
    await run(() => mailApi.createFolder(accountId, name, parent?.id));
  }

  async function renameFolder(folder: Folder): Promise<void> {
    const name = await ui.ask({
      title: t('sidebar.renameFolder'),
      label: t('sidebar.folderName'),
      value: folder.displayName,
      confirm: t('app.save'),
    });
    if (name === null || name === folder.displayName) return;
    await run(() => mailApi.renameFolder(folder.id, name));
  }

  async function deleteFolder(folder: Folder, current: () => Selection): Promise<void> {
    // A plain question: the preset value comes back as the yes.
    const yes = await ui.ask({
      title: t('sidebar.deleteFolderConfirm', { name: folder.displayName }),
      value: folder.id,
      confirm: t('app.delete'),
      danger: true,
    });
    if (yes === null) return;
    await run(async () => {
      await mailApi.deleteFolder(folder.id);
      if (selectionKey(current()) === selectionKey({ kind: 'folder', folderId: folder.id })) {
        onSelect({ kind: 'unified', role: 'inbox' });
      }
    });
  }

  return { createFolder, renameFolder, deleteFolder };
}
