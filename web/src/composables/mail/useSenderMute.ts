// The muted state of one sender's new-mail notifications, and its toggle.
import { computed, type ComputedRef } from 'vue';
import { t } from '@/i18n';
import { isSenderMuted, useAuthStore } from '@/stores/auth';
import { useUiStore } from '@/stores/ui';
import { errorText } from '@/lib/errors';

export interface SenderMute {
  muted: ComputedRef<boolean>;
  busy: ComputedRef<boolean>;
  toggle: () => Promise<void>;
}

export function useSenderMute(address: () => string | null | undefined): SenderMute {
  const auth = useAuthStore();
  const ui = useUiStore();
  const muted = computed(() => isSenderMuted(auth.settings, address() ?? ''));
  const busy = computed(() => auth.mutingSender);

  async function toggle(): Promise<void> {
    const email = address() ?? '';
    if (email === '' || auth.mutingSender) return;
    const mute = !muted.value;
    try {
      await auth.setSenderMuted(email, mute);
      ui.toast(t(mute ? 'message.senderMutedDone' : 'message.senderUnmutedDone', { email }), 'info');
    } catch (error) {
      ui.toast(errorText(error), 'error');
    }
  }

  return { muted, busy, toggle };
}
