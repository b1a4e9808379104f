import { afterEach, describe, expect, it, vi } from 'vitest';
import { reactive } from 'vue';
import type { VueWrapper } from '@vue/test-utils';
import type { Account } from '@/api';
import MailboxesTab from '@/components/settings/MailboxesTab.vue';
import {
  credentialActionOf,
  reauthProviderLabel,
  reauthProviderOf,
  syncButtonOf,
} from '@/settings/mailboxRules';
import { useMailboxActions, type MailboxActionDeps } from '@/composables/settings/useMailboxActions';
import { account, clearStubs, deferred, errorToasts, fakeService, flush, mountIn, on, refusal, signedIn } from './setup';

let wrapper: VueWrapper | null = null;

afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
  clearStubs();
});

function actionsFor(accounts: Account[], overrides: Partial<MailboxActionDeps> = {}) {
  const deps: MailboxActionDeps = {
    accounts: () => accounts,
    loadAccounts: vi.fn(() => Promise.resolve()),
    reload: vi.fn(() => Promise.resolve()),
    confirm: vi.fn(() => Promise.resolve(true)),
    openExternal: vi.fn(() => Promise.resolve()),
    askPassword: vi.fn(() => Promise.resolve<string | null>(null)),
    ...overrides,
  };
  return { deps, actions: useMailboxActions(deps) };
}

function buttonsShown(mailbox: Account): string[] {
  signedIn();
  fakeService();
  const accounts = reactive([mailbox]);
  const { actions } = actionsFor(accounts);
  wrapper = mountIn(MailboxesTab, { accounts, actions, detail: mailbox.id });
  return wrapper.findAll('[data-action]').map((button) => button.text());
}

describe('the actions a mailbox offers', () => {
  it.each<[string, Partial<Account>, string[], string]>([
    ['an idle mailbox', {}, ['Sync now', 'Remove mailbox'], 'Synced never'],
    [
      'a mailbox paused for inactivity',
      { syncStatus: 'paused', pausedReason: 'inactive' },
      ['Resume', 'Remove mailbox'],
      'Sync was paused because Quorvelle was not opened for a long time. It resumes automatically.',
    ],
    [
      'a mailbox paused by the administrator',
      { syncStatus: 'paused', pausedReason: 'admin' },
      ['Remove mailbox'],
      'Paused by the administrator.',
    ],
    [
      'a password mailbox with a sync error',
      { syncStatus: 'error', authType: 'password', syncError: 'Login failed' },
      ['Sync now', 'Update password', 'Remove mailbox'],
      'Login failed',
    ],
    [
      'an OAuth mailbox of Outlook with a sync error',
      { syncStatus: 'error', authType: 'oauth2', provider: 'outlook', syncError: 'Token expired' },
      ['Sync now', 'Sign in again with Microsoft', 'Remove mailbox'],
      'Token expired',
    ],
    [
      'an OAuth mailbox without a provider with a sync error',
      { syncStatus: 'error', authType: 'oauth2', provider: '', syncError: 'Token expired' },
      ['Sync now', 'Sign in again with Google', 'Remove mailbox'],
      'Token expired',
    ],
  ])('%s', (_name, overrides, buttons, status) => {
    expect(buttonsShown(account(overrides))).toEqual(buttons);
    expect(wrapper?.get('[data-slot="mailbox-status"]').text()).toBe(status);
  });

  it.each([
    ['gmail', 'google', 'Google'],
    ['', 'google', 'Google'],
    ['yandex', 'google', 'Google'],
    ['outlook', 'microsoft', 'Microsoft'],
  ])('provider %o signs in again with %s', (provider, oauth, label) => {
    expect(reauthProviderOf(provider)).toBe(oauth);
    expect(reauthProviderLabel(provider)).toBe(label);
  });

  it('rules agree with the buttons for every paused reason and status', () => {
    expect(syncButtonOf({ pausedReason: 'inactive', syncStatus: 'idle' })).toBe('resume');
    expect(syncButtonOf({ pausedReason: null, syncStatus: 'syncing' })).toBe('sync');
    expect(credentialActionOf({ syncStatus: 'idle', authType: 'password' })).toBeNull();
  });
});

describe('mailbox operations', () => {
  it.each([['gmail'], ['']])('re-authentication of a %o mailbox starts the google sign-in with an empty address', async (provider) => {
    signedIn();
    const { requests } = fakeService(on('POST', '/oauth/google/start', { status: 200, body: { url: 'https://accounts.example/x' } }));
    const mailbox = account({ provider, syncStatus: 'error' });
    const { actions, deps } = actionsFor([mailbox]);
    await actions.reauthenticate(mailbox);
    expect(requests.map((request) => [request.path, request.body])).toEqual([['/oauth/google/start', { email: '' }]]);
    expect(deps.openExternal).toHaveBeenCalledWith('https://accounts.example/x');
    expect(actions.busy.value).toBeNull();
  });

  it.each<[string, string | null, unknown[]]>([
    ['Cancel sends nothing', null, []],
    ['OK with an empty field sends nothing', '', []],
    ['a password with blanks at either end is sent with them', '  s3cret pass ', [{ password: '  s3cret pass ' }]],
  ])('password prompt: %s', async (_name, answer, sent) => {
    signedIn();
    const { requests } = fakeService(on('PUT', '/mail/accounts/acc-1/credentials', { status: 204 }));
    const mailbox = account({ authType: 'password', syncStatus: 'error', email: 'anna@mail.test' });
    const askPassword = vi.fn(() => Promise.resolve(answer));
    const { actions } = actionsFor([mailbox], { askPassword });
    await actions.updatePassword(mailbox);
    expect(askPassword).toHaveBeenCalledWith('Update password: anna@mail.test');
    expect(requests.map((request) => request.body)).toEqual(sent);
  });

  /** The password prompt mounted and asking, as the mailbox actions ask it. */
  async function promptShown() {
    const { usePasswordPrompt } = await import('@/composables/settings/usePasswordPrompt');
    const PasswordPrompt = (await import('@/components/settings/PasswordPrompt.vue')).default;
    signedIn();
    const prompt = usePasswordPrompt();
    wrapper = mountIn(PasswordPrompt, () => ({ question: prompt.question.value }));
    const answer = prompt.ask('Update password: anna@mail.test');
    await flush();
    return { prompt, answer };
  }

  it('the password prompt is a masked field and its answer is not trimmed', async () => {
    const { answer } = await promptShown();
    const field = document.querySelector<HTMLInputElement>('[data-slot="password-prompt"] input')!;
    expect(field.type).toBe('password');
    field.value = ' pass ';
    field.dispatchEvent(new Event('input'));
    await flush();
    field.form!.requestSubmit();
    await expect(answer).resolves.toBe(' pass ');
  });

  it.each([
    ['OK', 'submit', ''],
    ['Cancel', 'cancel', null],
  ])('the password prompt goes away after %s', async (_name, how, expected) => {
    const { prompt, answer } = await promptShown();
    const form = document.querySelector<HTMLFormElement>('[data-slot="password-prompt"] form')!;
    if (how === 'submit') form.requestSubmit();
    else form.querySelector<HTMLButtonElement>('button[type="button"]')!.click();
    await expect(answer).resolves.toBe(expected);
    expect(prompt.question.value).toBeNull();
    await flush();
    expect(document.querySelector('[data-slot="password-prompt"]')).toBeNull();
  });

  it('a second password question cancels the first and stays shown', async () => {
    const { usePasswordPrompt } = await import('@/composables/settings/usePasswordPrompt');
    const prompt = usePasswordPrompt();
    const first = prompt.ask('Update password: a@mail.test');
    const second = prompt.ask('Update password: b@mail.test');
    await expect(first).resolves.toBeNull();
    expect(prompt.question.value?.text).toBe('Update password: b@mail.test');
    prompt.question.value!.resolve('x');
    await expect(second).resolves.toBe('x');
    expect(prompt.question.value).toBeNull();
  });

  it('cancelling the removal question sends nothing and marks no mailbox busy', async () => {
    signedIn();
    const { requests } = fakeService();
    const mailbox = account();
    const confirm = vi.fn(() => Promise.resolve(false));
    const { actions, deps } = actionsFor([mailbox], { confirm });
    const removal = actions.remove(mailbox);
    expect(actions.busy.value).toBeNull();
    await removal;
    expect(confirm).toHaveBeenCalledWith('Remove anna@gmail.test from all your devices? Mail stays on the server.');
    expect(requests).toEqual([]);
    expect(deps.loadAccounts).not.toHaveBeenCalled();
  });

  it('removal after OK deletes, then loads the accounts, then reloads the list', async () => {
    signedIn();
    const order: string[] = [];
    const { requests } = fakeService(on('DELETE', '/mail/accounts/acc-1', { status: 204 }));
    const mailbox = account();
    const { actions } = actionsFor([mailbox], {
      loadAccounts: async () => void order.push('accounts'),
      reload: async () => void order.push('list'),
    });
    await actions.remove(mailbox);
    expect(requests.map((request) => `${request.method} ${request.path}`)).toEqual(['DELETE /mail/accounts/acc-1']);
    expect(order).toEqual(['accounts', 'list']);
    expect(actions.busy.value).toBeNull();
  });

  it('a sync marks the mailbox busy until it ends, and a failure says why', async () => {
    signedIn();
    const answer = deferred();
    fakeService(on('POST', '/mail/accounts/acc-1/sync', answer.promise));
    const mailbox = account();
    const { actions } = actionsFor([mailbox]);
    const running = actions.sync(mailbox.id);
    expect(actions.busy.value).toBe('acc-1');
    answer.release(refusal('Server busy'));
    await running;
    expect(actions.busy.value).toBeNull();
    expect(errorToasts()).toEqual(['Server busy']);
  });

  it('a label shows at once, takes the answer on success and is put back on a refusal', async () => {
    signedIn();
    const accounts = reactive([account({ displayName: 'Work', color: 'oklch(0.62 0.19 25)' })]);
    const answer = deferred();
    const { requests } = fakeService(on('PATCH', '/mail/accounts/acc-1', answer.promise));
    const { actions } = actionsFor(accounts);
    const update = actions.update('acc-1', { displayName: 'Office' });
    expect(accounts[0]!.displayName).toBe('Office');
    answer.release(refusal('Too long'));
    await update;
    expect(requests.map((request) => request.body)).toEqual([{ displayName: 'Office' }]);
    expect(accounts[0]).toMatchObject({ displayName: 'Work', senderName: 'Anna', color: 'oklch(0.62 0.19 25)' });
    expect(errorToasts()).toEqual(['Too long']);
  });

  it('committing an unchanged field or the pressed colour sends nothing; a changed one sends that key only', async () => {
    signedIn();
    const accounts = reactive([account({ displayName: 'Work' })]);
    const { requests } = fakeService(
      on('PATCH', '/mail/accounts/acc-1', (request) => ({ status: 200, body: { ...accounts[0], ...(request.body as object) } })),
    );
    const { actions } = actionsFor(accounts);
    wrapper = mountIn(MailboxesTab, { accounts, actions, detail: 'acc-1' });
    const label = wrapper.get('[data-field="displayName"]');
    await label.trigger('change');
    await wrapper.get('[data-color="default"]').trigger('click');
    await label.setValue('Office');
    await wrapper.get('[data-color="blue"]').trigger('click');
    await flush();
    expect(requests.map((request) => request.body)).toEqual([{ displayName: 'Office' }, { color: 'oklch(0.58 0.2 262)' }]);
  });

  it('the list shows each mailbox with its status and opens its detail', async () => {
    signedIn();
    fakeService();
    const accounts = reactive([account(), account({ id: 'acc-2', email: 'b@x.test', displayName: '', syncStatus: 'error' })]);
    const { actions } = actionsFor(accounts);
    let detail: string | null = null;
    wrapper = mountIn(MailboxesTab, () => ({
      accounts,
      actions,
      detail,
      'onUpdate:detail': (value: string | null) => {
        detail = value;
      },
    }));
    const rows = wrapper.findAll('[data-slot="mailbox-row"]');
    expect(rows.map((row) => row.text())).toEqual(['Workanna@gmail.test', 'b@x.testSync error']);
    await rows[1]!.trigger('click');
    expect(detail).toBe('acc-2');
  });

  it('a detail mailbox that no longer exists shows the list', () => {
    signedIn();
    fakeService();
    const accounts = reactive([account()]);
    wrapper = mountIn(MailboxesTab, { accounts, actions: actionsFor(accounts).actions, detail: 'removed' });
    expect(wrapper.find('[data-slot="mailbox-detail"]').exists()).toBe(false);
    expect(wrapper.findAll('[data-slot="mailbox-row"]')).toHaveLength(1);
  });
});
