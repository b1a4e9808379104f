import { computed, effectScope, nextTick, onScopeDispose, ref, shallowRef, watch } from 'vue';
import { ApiError, mailApi, type Account, type Address, type ComposeMode, type DraftSaveBody, type SendPayload } from '@/api';
import { t } from '@/i18n';
import { errorText } from '@/lib/errors';
import { htmlToText, sanitizeHtml } from '@/lib/html';
import { useAuthStore } from '@/stores/auth';
import { useUiStore, type ComposeRequest } from '@/stores/ui';
import { fillCompose } from '@/composer/composeFill';
import { dropLetter, isKept, keepLetter, takeLetter, type RescuedLetter } from '@/composer/rescue';

/** Drafts are saved this long after the last change. */
export const DRAFT_SAVE_DELAY_MS = 2000;

export type SaveStatus = 'idle' | 'saving' | 'saved';

export interface ComposerOptions {
  /** The user's mailbox accounts, the first of which is the default sender. */
  accounts: () => readonly Account[];
  /** Moves the focus once the dialog is filled: into the body (caret at its start) or to the To field. */
  focus?: (target: 'body' | 'to') => void;
  /**
   * Text typed in a recipient field that is not an address (a typo such as
   * "ann@example"); sending refuses while there is some, so a recipient the
   * user typed is never silently left out of the letter.
   */
  unfinishedRecipient?: () => string;
  /** The service calls, replaceable in tests. */
  service?: Pick<typeof mailApi, 'createDraft' | 'updateDraft' | 'deleteDraft' | 'send'>;
}

/** The text a failed send shows: the catalog's text for its code, else the service's message. */
export function sendErrorText(error: unknown): string {
  if (error instanceof ApiError) {
    const key = `compose.errors.${error.code}`;
    const text = t(key, { detail: error.message });
    return text === key ? error.message : text;
  }
  return errorText(error);
}

/**
 * The letter being written and its life on the service: filling from the
 * compose request, saving the draft two seconds after each change (one save at
 * a time, a change during a save saved after it), flushing on close,
 * discarding and sending. Nothing the user wrote is dropped on a failure.
 */
export function useComposer(options: ComposerOptions) {
  const ui = useUiStore();
  const auth = useAuthStore();
  const service = options.service ?? mailApi;

  const accountId = ref('');
  const to = ref<Address[]>([]);
  const cc = ref<Address[]>([]);
  const bcc = ref<Address[]>([]);
  const showCopies = ref(false);
  const subject = ref('');
  const body = ref('');
  const attachments = shallowRef<File[]>([]);
  const sending = ref(false);
  const closing = ref(false);
  const error = ref('');
  const draftId = ref<string | null>(null);
  const saveStatus = ref<SaveStatus>('idle');

  // The request the dialog was filled from: a request arriving while it is
  // open does not turn the letter on screen into another one.
  const request = shallowRef<ComposeRequest>({});
  let lastSaved = '';
  let timer: ReturnType<typeof setTimeout> | undefined;
  let inFlight: Promise<void> | null = null;
  // Who the letter belongs to, and whether the dialog closed by its own hand
  // (close, discard, send) rather than from outside.
  let owner: string | undefined;
  let closedHere = false;
  let restoring: RescuedLetter | null = null;

  const mode = computed<ComposeMode>(() => request.value.mode ?? 'new');
  const sourceId = (): string | undefined =>
    (mode.value === 'reply' || mode.value === 'replyAll') && request.value.replyTo ? request.value.replyTo.id : undefined;

  /** The letter as the service stores it: the cleaned body and the plain text made from it. */
  function letter(): DraftSaveBody {
    const html = sanitizeHtml(body.value);
    const saved: DraftSaveBody = {
      accountId: accountId.value,
      to: to.value,
      cc: cc.value,
      bcc: bcc.value,
      subject: subject.value,
      text: htmlToText(html),
      html,
      mode: mode.value,
    };
    const replyTo = sourceId();
    if (replyTo !== undefined) saved.replyTo = replyTo;
    return saved;
  }

  // Compared with the cleaned body, so that the editor's own cleaning of what
  // it was given never counts as a change.
  const snapshotOf = (saved: DraftSaveBody): string =>
    JSON.stringify([saved.accountId, saved.to, saved.cc, saved.bcc, saved.subject, saved.html]);
  const snapshot = (): string => snapshotOf(letter());

  function filled(saved: DraftSaveBody): boolean {
    return saved.to.length + saved.cc.length + saved.bcc.length > 0 || saved.subject.trim() !== '' || saved.text.trim() !== '';
  }

  function cancelTimer(): void {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  }

  function schedule(): void {
    if (!ui.composeOpen || sending.value || closing.value) return;
    cancelTimer();
    timer = setTimeout(() => {
      timer = undefined;
      void save();
    }, DRAFT_SAVE_DELAY_MS);
  }

  async function settle(): Promise<void> {
    while (inFlight) await inFlight;
  }

  async function save(): Promise<void> {
    if (!ui.composeOpen && draftId.value === null) return;
    await settle();
    // Nothing may await between this check and taking the flight, so two
    // waiting saves never run side by side.
    const saveBody = letter();
    const current = snapshotOf(saveBody);
    if (current === lastSaved || !filled(saveBody) || accountId.value === '') return;
    saveStatus.value = 'saving';
    const flight = (async () => {
      try {
        const answer =
          draftId.value === null ? await service.createDraft(saveBody) : await service.updateDraft(draftId.value, saveBody);
        draftId.value = answer.id;
        lastSaved = current;
        saveStatus.value = 'saved';
        if (error.value === t('compose.draftSaveError')) error.value = '';
      } catch {
        saveStatus.value = 'idle';
        error.value = t('compose.draftSaveError');
      }
    })();
    inFlight = flight;
    try {
      await flight;
    } finally {
      inFlight = null;
    }
  }

  function fill(): void {
    request.value = ui.composeDraft;
    owner = auth.user?.id;
    closedHere = false;
    restoring = takeLetter(owner, request.value.draft);
    error.value = '';
    attachments.value = restoring ? [...restoring.attachments] : [];
    closing.value = false;
    // A rescued letter that never reached the service has no draft id yet.
    draftId.value = request.value.draft?.id || null;
    saveStatus.value = 'idle';
    const fields = fillCompose(request.value, { accounts: options.accounts(), signature: auth.settings.signature ?? '' });
    accountId.value = fields.accountId;
    to.value = fields.to;
    cc.value = fields.cc;
    bcc.value = fields.bcc;
    subject.value = fields.subject;
    body.value = fields.body;
    showCopies.value = fields.showCopies;
    lastSaved = snapshot();
    void nextTick(() => {
      // The editor has cleaned the body by now; an untouched letter is never saved.
      lastSaved = snapshot();
      cancelTimer();
      if (restoring) {
        // What comes back was never saved as it stands: save it again.
        restoring = null;
        lastSaved = '';
        schedule();
      }
      options.focus?.(to.value.length > 0 ? 'body' : 'to');
    });
  }

  /**
   * The dialog closed from outside (the session ended, so the frame closed it)
   * with changes the service does not have: the letter is kept and opened
   * again when the same user is back, instead of being lost with the dialog.
   */
  function rescue(): void {
    const current = letter();
    if (closedHere || owner === undefined || snapshotOf(current) === lastSaved || !filled(current)) return;
    const { replyTo: _replyTo, mode: _mode, ...fields } = current;
    const rescued: RescuedLetter = {
      owner,
      attachments: [...attachments.value],
      request: { ...request.value, draft: { ...fields, id: draftId.value ?? '', mode: mode.value } },
    };
    keepLetter(rescued);
    // The mail page and this dialog are gone by the time anyone signs in, so
    // the way back is watched outside their scope, until the next sign-in.
    const watcher = effectScope(true);
    watcher.run(() =>
      watch(
        () => auth.user?.id,
        (id) => {
          if (id === undefined) return;
          watcher.stop();
          if (id === rescued.owner && isKept(rescued)) ui.compose(rescued.request);
          else dropLetter(rescued);
        },
      ),
    );
  }

  async function close(): Promise<void> {
    if (sending.value || closing.value) return;
    closing.value = true;
    cancelTimer();
    error.value = '';
    await save();
    if (error.value === '') closeHere();
    closing.value = false;
  }

  async function discard(): Promise<void> {
    if (sending.value || closing.value) return;
    closing.value = true;
    cancelTimer();
    await settle();
    if (draftId.value !== null) {
      try {
        await service.deleteDraft(draftId.value);
        draftId.value = null;
        ui.toast(t('compose.draftDeleted'));
      } catch {
        error.value = t('compose.draftSaveError');
        closing.value = false;
        return;
      }
    }
    closeHere();
    closing.value = false;
  }

  async function send(): Promise<void> {
    if (sending.value || closing.value) return;
    error.value = '';
    const unfinished = options.unfinishedRecipient?.().trim() ?? '';
    if (unfinished !== '') {
      error.value = t('compose.errors.invalid_recipient', { detail: unfinished });
      return;
    }
    if (to.value.length + cc.value.length + bcc.value.length === 0) {
      error.value = t('compose.errors.no_recipients');
      return;
    }
    sending.value = true;
    cancelTimer();
    try {
      await settle();
      const { mode: _mode, ...fields } = letter();
      const payload: SendPayload = fields;
      if (draftId.value !== null) payload.draftId = draftId.value;
      await service.send(payload, attachments.value);
      draftId.value = null;
      lastSaved = snapshot();
      ui.toast(t('compose.sent'), 'success');
      closeHere();
    } catch (failure) {
      error.value = sendErrorText(failure);
    } finally {
      sending.value = false;
    }
  }

  function closeHere(): void {
    closedHere = true;
    ui.composeOpen = false;
  }

  function attach(files: Iterable<File>): void {
    attachments.value = [...attachments.value, ...files];
  }

  function detach(index: number): void {
    attachments.value = attachments.value.filter((_, at) => at !== index);
  }

  watch([accountId, to, cc, bcc, subject, body], schedule, { deep: true });
  watch(
    () => ui.composeOpen,
    (open) => {
      if (open) fill();
      else {
        cancelTimer();
        rescue();
      }
    },
    { immediate: true },
  );
  onScopeDispose(cancelTimer);

  return {
    accountId,
    to,
    cc,
    bcc,
    showCopies,
    subject,
    body,
    attachments,
    sending,
    closing,
    error,
    draftId,
    saveStatus,
    mode,
    save,
    close,
    discard,
    send,
    attach,
    detach,
  };
}
