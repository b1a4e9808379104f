// The code page: the six-digit code from the confirmation mail, another code
// on request, and the wait the service imposes between two codes.
import { computed, onMounted, onUnmounted, ref } from 'vue';
import { useRoute, useRouter } from 'vue-router';
import { ApiError, authApi } from '@/api';
import { t } from '@/i18n';
import { safeNextPath } from '@/lib/appLinks';
import { useAuthStore } from '@/stores/auth';
import { codePageErrorText } from '@/auth/errorText';

export const CODE_LENGTH = 6;
/** Seconds before another code may be asked for. */
export const RESEND_COOLDOWN_S = 60;

/** The digits of a typed or pasted text, at most six. */
export function codeDigits(input: string): string {
  return input.replace(/\D/g, '').slice(0, CODE_LENGTH);
}

export function useVerifyCode() {
  const auth = useAuthStore();
  const route = useRoute();
  const router = useRouter();

  const code = ref('');
  const confirming = ref(false);
  const resending = ref(false);
  const error = ref('');
  const codeSent = ref(false);
  const cooldown = ref(0);
  let timer: ReturnType<typeof setInterval> | undefined;

  const complete = computed(() => code.value.length === CODE_LENGTH);

  function setCode(input: string): void {
    code.value = codeDigits(input);
  }

  async function confirm(): Promise<void> {
    if (confirming.value || !complete.value) return;
    confirming.value = true;
    error.value = '';
    try {
      await authApi.verifyCode(code.value);
      await auth.refreshMe();
      auth.verificationDelivery = undefined;
      await router.replace(safeNextPath(route.query.next));
    } catch (reason) {
      error.value = codePageErrorText(reason);
    } finally {
      confirming.value = false;
    }
  }

  function startCooldown(): void {
    codeSent.value = true;
    cooldown.value = RESEND_COOLDOWN_S;
  }

  async function resend(): Promise<void> {
    if (resending.value || cooldown.value > 0) return;
    resending.value = true;
    error.value = '';
    try {
      await authApi.resendVerification();
      startCooldown();
      auth.verificationDelivery = 'sent';
    } catch (reason) {
      // A code went out a moment ago: the user waits as after a send.
      if (reason instanceof ApiError && reason.code === 'verification_cooldown') startCooldown();
      else error.value = codePageErrorText(reason);
    } finally {
      resending.value = false;
    }
  }

  async function useAnotherEmail(): Promise<void> {
    await auth.logout();
    await router.replace('/auth');
  }

  onMounted(() => {
    timer = setInterval(() => {
      if (cooldown.value > 0) cooldown.value -= 1;
    }, 1000);
    if (auth.verificationDelivery === 'sent') startCooldown();
    else if (auth.verificationDelivery === 'failed') error.value = t('auth.errors.email_unavailable');
    else void resend();
  });

  onUnmounted(() => clearInterval(timer));

  return { code, confirming, resending, error, codeSent, cooldown, complete, setCode, confirm, resend, useAnotherEmail };
}
