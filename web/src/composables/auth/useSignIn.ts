// The sign-in page's form: sign-in, sign-up and the reset-link request, and
// the hidden field for the address of the user's own server.
import { computed, ref, watch } from 'vue';
import { useRoute, useRouter } from 'vue-router';
import { api, authApi } from '@/api';
import { useAuthStore } from '@/stores/auth';
import { authErrorText } from '@/auth/errorText';
import { nextAfterSignIn } from '@/auth/sessionEnd';

export type AuthMode = 'signin' | 'signup' | 'forgot';

/** Clicks on the brand mark that reveal the server field. */
export const SERVER_FIELD_CLICKS = 5;
/** The service's own lower bound, checked by the form before anything is sent. */
export const MIN_PASSWORD_LENGTH = 8;

export function useSignIn() {
  const auth = useAuthStore();
  const route = useRoute();
  const router = useRouter();

  const mode = ref<AuthMode>('signin');
  const name = ref('');
  const email = ref('');
  const password = ref('');
  const confirmation = ref('');
  const confirmationTouched = ref(false);
  const linkSent = ref(false);
  const busy = ref(false);
  const error = ref('');
  const serverText = ref(api.server);
  const serverFieldOpen = ref(false);
  const brandClicks = ref(0);
  const customServer = api.customServer;

  const mismatch = computed(
    () => mode.value === 'signup' && confirmationTouched.value && password.value !== confirmation.value,
  );
  const serverSectionShown = computed(() => customServer || brandClicks.value >= SERVER_FIELD_CLICKS);

  watch(mode, () => {
    confirmation.value = '';
    confirmationTouched.value = false;
  });

  function switchMode(next: AuthMode): void {
    if (mode.value === 'forgot' && next === 'signin') linkSent.value = false;
    mode.value = next;
    error.value = '';
  }

  function countBrandClick(): void {
    brandClicks.value += 1;
  }

  function touchConfirmation(): void {
    confirmationTouched.value = true;
  }

  async function submit(): Promise<void> {
    if (busy.value) return;
    // The browser's own checks stop a short password; this holds when they are bypassed.
    if (mode.value !== 'forgot' && password.value.length < MIN_PASSWORD_LENGTH) return;
    error.value = '';
    if (mode.value === 'signup' && password.value !== confirmation.value) {
      confirmationTouched.value = true;
      return;
    }
    busy.value = true;
    try {
      if (serverFieldOpen.value) api.setServer(serverText.value.trim());
      if (mode.value === 'forgot') {
        await authApi.forgotPassword(email.value.trim());
        linkSent.value = true;
        return;
      }
      if (mode.value === 'signin') await auth.login(email.value.trim(), password.value);
      else await auth.signup(email.value.trim(), password.value, name.value.trim());
      // The guard takes a user whose address still needs confirming to the code page.
      await router.replace(nextAfterSignIn(route.query.next, auth.user?.id ?? ''));
    } catch (reason) {
      error.value = authErrorText(reason);
    } finally {
      busy.value = false;
    }
  }

  return {
    mode,
    name,
    email,
    password,
    confirmation,
    confirmationTouched,
    mismatch,
    linkSent,
    busy,
    error,
    serverText,
    serverFieldOpen,
    brandClicks,
    serverSectionShown,
    switchMode,
    countBrandClick,
    touchConfirmation,
    submit,
  };
}
