// The add-mailbox form's state and steps: detection first, manual server
// settings when asked for or when detection fails, provider sign-in beside both.
import { computed, ref, watch } from 'vue';
import {
  accountsApi,
  oauthApi,
  ApiError,
  type AutoconfigAnswer,
  type MailboxCreationBody,
  type OAuthProvider,
  type OAuthProviders,
  type ServerRecord,
  type ServerSecurity,
} from '@/api';
import { t } from '@/i18n';
import { openExternal } from '@/auth/openOutside';
import { useMailStore } from '@/stores/mail';
import { addAccountErrorText } from '@/auth/errorText';

/** A server as the form edits it: the port field may hand back text. */
export interface EditedServer {
  host: string;
  port: number | string;
  security: ServerSecurity;
  username: string;
}

/** The security choices in the order the selection lists them; the labels are the same in every language. */
export const SECURITY_CHOICES: readonly { value: ServerSecurity; label: string }[] = [
  { value: 'tls', label: 'SSL/TLS' },
  { value: 'starttls', label: 'STARTTLS' },
  { value: 'none', label: 'None' },
];

/** The provider sign-ins in the order they are offered, with the fixed names on their buttons. */
export const SIGN_IN_PROVIDERS: readonly { id: OAuthProvider; name: string }[] = [
  { id: 'google', name: 'Google' },
  { id: 'microsoft', name: 'Microsoft' },
];

const emptyServer = (port: number): EditedServer => ({ host: '', port, security: 'tls', username: '' });

function sentServer(server: EditedServer): ServerRecord {
  return { host: server.host, port: Number(server.port), security: server.security, username: server.username };
}

/** The label of a detected provider: its catalog text, `custom` when none is named, else the id itself. */
export function providerLabel(provider: string | undefined): string {
  const id = provider === undefined || provider === '' ? 'custom' : provider;
  const key = `addAccount.providers.${id}`;
  const text = t(key);
  return text === key ? id : text;
}

export function useAddAccount(onDone: () => void) {
  const mail = useMailStore();

  const email = ref('');
  const password = ref('');
  const label = ref('');
  const manual = ref(false);
  const detecting = ref(false);
  const adding = ref(false);
  const detected = ref<AutoconfigAnswer | null>(null);
  const error = ref('');
  const imap = ref<EditedServer>(emptyServer(993));
  const smtp = ref<EditedServer>(emptyServer(465));
  const offered = ref<OAuthProviders>({});
  const waiting = ref<OAuthProvider | null>(null);
  let baseline = 0;

  const busy = computed(() => detecting.value || adding.value);
  const emailLocked = computed(() => detected.value !== null && !manual.value);
  const signIns = computed(() => SIGN_IN_PROVIDERS.filter((provider) => offered.value[provider.id] === true));
  const submitLabel = computed(() => {
    if (detecting.value) return t('addAccount.detecting');
    if (adding.value) return t('addAccount.verifying');
    if (manual.value || detected.value !== null) return t('addAccount.add');
    return t('app.continue');
  });

  async function loadProviders(): Promise<void> {
    try {
      offered.value = (await oauthApi.providers()) ?? {};
    } catch {
      // Without the list the form still works with a password.
      offered.value = {};
    }
  }

  function fail(reason: unknown): void {
    error.value = addAccountErrorText(reason);
    // The service could not tell the settings: the user enters them. The
    // records stay as they are, usernames included.
    if (reason instanceof ApiError && (reason.code === 'autoconfig_failed' || reason.code === 'not_found')) {
      manual.value = true;
    }
  }

  async function detect(): Promise<void> {
    error.value = '';
    detected.value = null;
    detecting.value = true;
    try {
      const answer = await accountsApi.autoconfig(email.value.trim());
      detected.value = answer;
      imap.value = { ...answer.imap };
      smtp.value = { ...answer.smtp };
    } catch (reason) {
      fail(reason);
    } finally {
      detecting.value = false;
    }
  }

  function creationBody(): MailboxCreationBody {
    const body: MailboxCreationBody = { email: email.value.trim(), password: password.value };
    const displayName = label.value.trim();
    if (displayName !== '') body.displayName = displayName;
    if (manual.value || detected.value !== null) {
      body.imap = sentServer(imap.value);
      body.smtp = sentServer(smtp.value);
    }
    return body;
  }

  async function add(): Promise<void> {
    error.value = '';
    adding.value = true;
    try {
      await accountsApi.create(creationBody());
      onDone();
    } catch (reason) {
      fail(reason);
    } finally {
      adding.value = false;
    }
  }

  /** The form's submit, after the browser's own validation passed. */
  async function submit(): Promise<void> {
    if (busy.value) return;
    if (!manual.value && detected.value === null) await detect();
    else await add();
  }

  function toggleManual(): void {
    manual.value = !manual.value;
    error.value = '';
    if (manual.value && imap.value.username === '') {
      const address = email.value.trim();
      imap.value = { ...imap.value, username: address };
      smtp.value = { ...smtp.value, username: address };
    }
  }

  /** Typing in the address field: settings found for another address no longer apply. */
  function setEmail(value: string): void {
    email.value = value;
    detected.value = null;
  }

  async function signInWith(provider: OAuthProvider): Promise<void> {
    if (waiting.value !== null) return;
    error.value = '';
    try {
      // The address as typed pre-fills the provider's page.
      const { url } = await oauthApi.start(provider, email.value);
      baseline = mail.accounts.length;
      waiting.value = provider;
      await openExternal(url);
    } catch (reason) {
      waiting.value = null;
      error.value = reason instanceof ApiError ? reason.message : t('addAccount.oauthOpenFailed');
    }
  }

  // The wait ends with any mailbox that reaches the store: a live event, a
  // reload after the provider's page sent the user back, another device.
  watch(
    () => mail.accounts.length,
    (count) => {
      if (waiting.value === null || count <= baseline) return;
      waiting.value = null;
      onDone();
    },
  );

  return {
    email,
    password,
    label,
    manual,
    detecting,
    adding,
    detected,
    error,
    imap,
    smtp,
    offered,
    waiting,
    busy,
    emailLocked,
    signIns,
    submitLabel,
    loadProviders,
    submit,
    toggleManual,
    setEmail,
    signInWith,
  };
}
