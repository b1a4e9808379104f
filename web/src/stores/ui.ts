import { defineStore } from 'pinia';
import { ref } from 'vue';
import type { Address, Attachment, ComposeMode, Draft, Message } from '@/api';
import type { SettingsTab } from '@/router/routes';

/** What the compose dialog starts from. */
export interface ComposeRequest {
  mode?: ComposeMode;
  draft?: Draft;
  accountId?: string;
  /** The full message answered or forwarded. */
  replyTo?: Message;
  to?: Address[];
  cc?: Address[];
  bcc?: Address[];
  subject?: string;
  text?: string;
}

export type ToastKind = 'info' | 'success' | 'error';

export interface Toast {
  id: number;
  text: string;
  kind: ToastKind;
}

export interface AskOptions {
  title: string;
  /** The input's label; without one the dialog only asks for confirmation. */
  label?: string;
  value?: string;
  confirm?: string;
  danger?: boolean;
}

export interface PromptRequest {
  title: string;
  label?: string;
  value: string;
  confirm: string;
  danger: boolean;
  /** Settles the asker's promise; the prompt dialog calls it with the entry, or null. */
  resolve: (answer: string | null) => void;
}

export interface UpdateOffer {
  version: string;
  install: () => Promise<void>;
}

export interface MoveTarget {
  ids: string[];
  accountId: string;
}

export interface AttachmentPreview {
  messageId: string;
  attachment: Attachment;
}

export type { SettingsTab };

export const DEFAULT_TOAST_MS = 3500;

export const useUiStore = defineStore('ui', () => {
  const composeOpen = ref(false);
  const composeDraft = ref<ComposeRequest>({});
  const settingsOpen = ref(false);
  const settingsTab = ref<SettingsTab>('general');
  const addAccountOpen = ref(false);
  const sidebarOpen = ref(false);
  const toasts = ref<Toast[]>([]);
  const update = ref<UpdateOffer | null>(null);
  const updating = ref(false);
  const moveTarget = ref<MoveTarget | null>(null);
  const prompt = ref<PromptRequest | null>(null);
  const preview = ref<AttachmentPreview | null>(null);

  let toastCounter = 0;

  function compose(request: ComposeRequest = {}): void {
    sidebarOpen.value = false;
    composeDraft.value = { ...request, mode: request.mode ?? 'new' };
    composeOpen.value = true;
  }

  function toast(text: string, kind: ToastKind = 'info', durationMs = DEFAULT_TOAST_MS): void {
    const id = ++toastCounter;
    // Replaced, not changed in place, so watchers of the list see every change.
    toasts.value = [...toasts.value, { id, text, kind }];
    setTimeout(() => {
      toasts.value = toasts.value.filter((shown) => shown.id !== id);
    }, durationMs);
  }

  function openSettings(tab: SettingsTab = 'general'): void {
    sidebarOpen.value = false;
    settingsTab.value = tab;
    settingsOpen.value = true;
  }

  function ask(options: AskOptions): Promise<string | null> {
    // Callers never ask twice at once; should it happen, the older question
    // counts as cancelled rather than leaving its asker waiting forever.
    prompt.value?.resolve(null);
    return new Promise((settle) => {
      prompt.value = {
        title: options.title,
        label: options.label,
        value: options.value ?? '',
        confirm: options.confirm ?? 'OK',
        danger: options.danger ?? false,
        resolve: (answer) => {
          const text = answer?.trim() ?? '';
          settle(text === '' ? null : text);
        },
      };
    });
  }

  return {
    composeOpen,
    composeDraft,
    settingsOpen,
    settingsTab,
    addAccountOpen,
    sidebarOpen,
    toasts,
    update,
    updating,
    moveTarget,
    prompt,
    preview,
    compose,
    toast,
    openSettings,
    ask,
  };
});
