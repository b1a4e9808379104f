// The mail page's dialogs: each mounts when first opened and stays, so a start
// renders none of them, and the biggest ones load their code apart.
import { computed, defineAsyncComponent, onBeforeUnmount, onMounted, reactive, type Ref } from 'vue';
import { useOpenedOnce } from '@/composables/mail/useOpenedOnce';
import { useUiStore } from '@/stores/ui';

// The composer, the settings and adding a mailbox are most of the page's code
// and none of its first view: their code loads apart, fetched once the page is idle.
const loadCompose = () => import('@/components/composer/ComposeDialog.vue');
const loadSettings = () => import('@/components/settings/SettingsDialog.vue');
const loadAddAccount = () => import('@/components/auth/AddAccountDialog.vue');
export const ComposeDialog = defineAsyncComponent(loadCompose);
export const SettingsDialog = defineAsyncComponent(loadSettings);
export const AddAccountDialog = defineAsyncComponent(loadAddAccount);

const IDLE_FETCH_MS = 1500;

export interface LazyDialogs {
  /** The compose, settings or add-mailbox dialog is open. */
  windowDialogOpen: Readonly<Ref<boolean>>;
  /** The move dialog, a prompt or an attachment preview is open. */
  overlayOpen: Readonly<Ref<boolean>>;
  /** Whether each dialog has been opened once (and so is mounted). */
  used: Readonly<Record<'compose' | 'settings' | 'addAccount' | 'move' | 'prompt' | 'preview', boolean>>;
}

export function useLazyDialogs(): LazyDialogs {
  const ui = useUiStore();
  const windowDialogOpen = computed(() => ui.composeOpen || ui.settingsOpen || ui.addAccountOpen);
  const overlayOpen = computed(() => ui.moveTarget !== null || ui.prompt !== null || ui.preview !== null);
  const used = reactive({
    compose: useOpenedOnce(() => ui.composeOpen),
    settings: useOpenedOnce(() => ui.settingsOpen),
    addAccount: useOpenedOnce(() => ui.addAccountOpen),
    move: useOpenedOnce(() => ui.moveTarget !== null),
    prompt: useOpenedOnce(() => ui.prompt !== null),
    preview: useOpenedOnce(() => ui.preview !== null),
  });

  let idleFetch: ReturnType<typeof setTimeout> | undefined;

  // The dialogs' code is fetched ahead, so a first open does not wait for it.
  onMounted(() => {
    idleFetch = setTimeout(() => {
      idleFetch = undefined;
      for (const load of [loadCompose, loadSettings, loadAddAccount]) void load().catch(() => undefined);
    }, IDLE_FETCH_MS);
  });

  onBeforeUnmount(() => {
    if (idleFetch !== undefined) clearTimeout(idleFetch);
  });

  return { windowDialogOpen, overlayOpen, used };
}
