import { createApp, nextTick } from 'vue';
import { createPinia } from 'pinia';
import App from './App.vue';
import { createAppRouter, MailPage } from './router';
import { api } from './api';
import { isDesktopShell, isMobile, isShell } from './platform';
import { setDisableMobilePush, startTheme, useAuthStore } from './stores/auth';
import { hideSplash, installNativeGuards, openExternal, setupWindowChrome } from './desktop';
import { initAppLinks } from './links/intake';
import { disableMobilePush } from './push/mobilePush';
import { errorText } from './lib/errors';
import { routeShellLinks } from './reader/shellLinks';
import { useUiStore } from './stores/ui';
import './styles/main.css';
import { markStart } from './app/startMarks';
import { keepStartRows } from './composables/app/startRowsKeeper';
import { hasStartRows } from './app/startRows';

/** The longest a start waits for the stored rows' first frame. */
const FIRST_FRAME_WAIT_MS = 200;

markStart('script');

const root = document.documentElement;
if (isShell) root.classList.add('native');
if (isShell && isMobile) root.classList.add('mobile');

installNativeGuards(document);
void setupWindowChrome(document);

// With the stored rows painted, their first frame goes out before the
// application's own work takes the main thread; a hidden window (no frames)
// starts after a short wait instead.
function afterFirstFrame(start: () => void): void {
  if (!hasStartRows(document)) {
    start();
    return;
  }
  let started = false;
  const once = () => {
    if (started) return;
    started = true;
    start();
  };
  requestAnimationFrame(() => setTimeout(once, 0));
  setTimeout(once, FIRST_FRAME_WAIT_MS);
}

afterFirstFrame(() => {
  // A stored session starts on the mail page: its code loads while the
  // application is created and the session restored, not after.
  if (api.token !== null) void MailPage().catch(() => undefined);

  startTheme();
  const app = createApp(App);
  app.use(createPinia());
  // Created now, so the stored theme and language apply before the first page.
  useAuthStore();
  setDisableMobilePush(disableMobilePush);
  const router = createAppRouter();
  app.use(router);
  app.mount('#app');
  keepStartRows(router);

  router.isReady().then(
    () => {
      hideSplash();
      if (router.currentRoute.value.name === 'mail') void nextTick(() => markStart('mounted'));
    },
    (error: unknown) => {
      console.error('Initial route failed', error);
      hideSplash();
    },
  );

  initAppLinks(router).catch((error: unknown) => {
    console.error('Could not initialize app links', error);
  });

  if (isDesktopShell) {
    const ui = useUiStore();
    routeShellLinks((address) => {
      openExternal(address).catch((error: unknown) => ui.toast(errorText(error), 'error'));
    }).catch((error: unknown) => console.error('Could not listen to followed links', error));
  }
});

// Integration-test builds only; release builds drop this branch entirely.
if (import.meta.env.MODE === 'probe') {
  void import('./testing/probe').then(({ startProbe }) => startProbe());
}
