// The Mailboxes tab's operations on one mailbox. One mailbox at a time is
// marked busy: a later operation takes the mark over and the first to finish
// clears it.
import { ref } from 'vue';
import { accountsApi, oauthApi, type Account, type AccountPatch } from '@/api';
import { t } from '@/i18n';
import { useUiStore } from '@/stores/ui';
import { errorText } from '@/lib/errors';
import { reauthProviderOf } from '@/settings/mailboxRules';

/** What the operations need from the mail store and the frame. */
export interface MailboxActionDeps {
  /** The mail store's records, changed in place so the sidebar and lists follow. */
  accounts: () => Account[];
  loadAccounts: () => Promise<void>;
  reload: () => Promise<void>;
  confirm: (question: string) => Promise<boolean>;
  openExternal: (url: string) => Promise<void>;
  /** The masked prompt: the text as typed on OK, null on Cancel. */
  askPassword: (question: string) => Promise<string | null>;
}

export function useMailboxActions(deps: MailboxActionDeps) {
  const ui = useUiStore();
  const busy = ref<string | null>(null);

  function record(id: string): Account | undefined {
    return deps.accounts().find((account) => account.id === id);
  }

  async function whileBusy(id: string, work: () => Promise<void>): Promise<void> {
    busy.value = id;
    try {
      await work();
    } catch (error) {
      ui.toast(errorText(error), 'error');
    } finally {
      busy.value = null;
    }
  }

  /** Label, sender name or colour: shown at once, put back when the service refuses. */
  async function update(id: string, patch: AccountPatch): Promise<void> {
    const shown = record(id);
    if (!shown) return;
    const remembered = { displayName: shown.displayName, senderName: shown.senderName, color: shown.color };
    Object.assign(shown, patch);
    try {
      const answer = await accountsApi.update(id, patch);
      Object.assign(record(id) ?? {}, answer);
    } catch (error) {
      Object.assign(record(id) ?? {}, remembered);
      ui.toast(errorText(error), 'error');
    }
  }

  /** Sync now or Resume; the new state arrives with the live events. */
  function sync(id: string): Promise<void> {
    return whileBusy(id, async () => {
      await accountsApi.sync(id);
    });
  }

  function reauthenticate(account: Account): Promise<void> {
    return whileBusy(account.id, async () => {
      const { url } = await oauthApi.start(reauthProviderOf(account.provider), '');
      await deps.openExternal(url);
    });
  }

  async function updatePassword(account: Account): Promise<void> {
    const password = await deps.askPassword(`${t('settings.updatePassword')}: ${account.email}`);
    if (password === null || password === '') return;
    await whileBusy(account.id, async () => {
      await accountsApi.updatePassword(account.id, password);
      ui.toast(t('app.done'), 'success');
    });
  }

  async function remove(account: Account): Promise<void> {
    if (!(await deps.confirm(t('settings.removeAccountConfirm', { email: account.email })))) return;
    await whileBusy(account.id, async () => {
      await accountsApi.remove(account.id);
      await deps.loadAccounts();
      await deps.reload();
    });
  }

  return { busy, update, sync, reauthenticate, updatePassword, remove };
}
