// The General tab's web-push switch, in a browser that can take pushes.
import { ref } from 'vue';
import { disableWebPush, enableWebPush, pushSupported, webPushEnabled } from '@/push/webPush';
import { t } from '@/i18n';
import { useUiStore } from '@/stores/ui';

export function useWebPushSwitch() {
  const ui = useUiStore();
  const supported = pushSupported();
  const on = ref(false);

  /** Whether a subscription exists; false when that cannot be read. */
  async function refresh(): Promise<void> {
    try {
      on.value = await webPushEnabled();
    } catch {
      on.value = false;
    }
  }

  async function set(wanted: boolean): Promise<void> {
    if (wanted) {
      let enabled = false;
      try {
        enabled = await enableWebPush();
      } catch {
        enabled = false;
      }
      on.value = enabled;
      if (!enabled) ui.toast(t('settings.pushFailed'), 'error');
      return;
    }
    try {
      await disableWebPush();
    } catch {
      // Best effort: the subscription dies with the service's next failed push anyway.
    }
    on.value = false;
  }

  return { supported, on, refresh, set };
}
