import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import type { Router } from 'vue-router';
import { removeFakeBridge } from '../shell/fakeBridge';
import { deferred, user } from '../stores/harness';
import { makeRouter } from '../router/router';
import { commands, flush, inBrowser, insideShell, type FakeBridge } from '../desktop/where';

const OPENED = 'deep-link://new-url';

async function signedIn(ready = true) {
  setActivePinia(createPinia());
  const { useAuthStore } = await import('@/stores/auth');
  const auth = useAuthStore();
  auth.ready = ready;
  if (ready) auth.user = user();
  return auth;
}

/** Every routed path and every window raise, in the order they happened. */
function journal(router: Router, bridge?: FakeBridge): string[] {
  const log: string[] = [];
  router.afterEach((to, _from, failure) => {
    if (!failure) log.push(to.fullPath);
  });
  bridge?.invoke.mockImplementation(async (cmd: string) => {
    if (cmd === 'show_main_window') log.push('show');
    return null;
  });
  return log;
}

async function settle(): Promise<void> {
  for (let i = 0; i < 5; i += 1) {
    await flush();
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
}

beforeEach(() => {
  localStorage.clear();
});

afterEach(() => {
  removeFakeBridge();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete window.__quorvelleOpenLink;
  delete window.__quorvellePendingLink;
  delete window.QuorvelleAndroid;
});

describe('the link intake in the desktop shell', () => {
  it('routes links handed over together one after another, raising the window before each', async () => {
    const bridge = insideShell();
    await signedIn();
    const router = await makeRouter();
    const log = journal(router, bridge);
    const { initAppLinks } = await import('@/links/intake');
    await router.push('/mail');
    await initAppLinks(router);
    log.length = 0;

    bridge.dispatch(OPENED, ['quorvelle://mail/inbox/42?user=u1&x=1', 'mailto:bob@example.com?subject=Hi%20there', 'quorvelle://settings']);
    await settle();
    expect(log).toEqual(['show', '/mail/inbox/42?user=u1', 'show', '/compose?to=bob%40example.com&subject=Hi+there', 'show', '/settings/general']);
  });

  it('takes the link the program started with, unless a launch handed one over meanwhile', async () => {
    const bridge = insideShell();
    await signedIn();
    const router = await makeRouter();
    await router.push('/mail');
    const log = journal(router);
    const started = deferred<string[] | null>();
    bridge.invoke.mockImplementation(async (cmd: string) => (cmd === 'deep-link|get_current' ? started.promise : null));
    const { initAppLinks } = await import('@/links/intake');
    const installing = initAppLinks(router);
    await flush();
    bridge.dispatch(OPENED, ['quorvelle://mail/archive']);
    started.release(['quorvelle://mail/inbox/1']);
    await installing;
    await settle();
    expect(log).toEqual(['/mail/archive']);
  });

  it('routes the started-with link and the notification link at start', async () => {
    const bridge = insideShell();
    await signedIn();
    const router = await makeRouter();
    await router.push('/mail');
    const log = journal(router);
    let notification: string | null = 'quorvelle://mail/inbox/7';
    bridge.invoke.mockImplementation(async (cmd: string) => {
      if (cmd === 'deep-link|get_current') return ['quorvelle://mail/inbox/1'];
      if (cmd !== 'take_notification_link') return null;
      // Taking it empties it, as the shell's pending link does.
      const taken = notification;
      notification = null;
      return taken;
    });
    const { initAppLinks } = await import('@/links/intake');
    await initAppLinks(router);
    await settle();
    expect(log).toEqual(['/mail/inbox/1', '/mail/inbox/7']);
    expect(commands(bridge).filter((cmd) => cmd === 'take_notification_link')).toHaveLength(1);

    // The shell says a notification was opened: its link is taken again.
    notification = 'quorvelle://mail/inbox/8';
    bridge.dispatch('notification:open', null);
    await settle();
    expect(log).toEqual(['/mail/inbox/1', '/mail/inbox/7', '/mail/inbox/8']);
  });

  it('takes a handed-over link from the shell, so a page started later (sign-out reloads) does not route it again', async () => {
    // The shell keeps the latest hand-over for a page that asks, and asking takes it.
    let kept: string[] | null = null;
    const shell = async (cmd: string) => {
      if (cmd !== 'deep-link|get_current') return null;
      const taken = kept;
      kept = null;
      return taken;
    };

    const bridge = insideShell();
    await signedIn();
    const router = await makeRouter();
    await router.push('/mail');
    const { initAppLinks } = await import('@/links/intake');
    bridge.invoke.mockImplementation(shell);
    await initAppLinks(router);
    const log = journal(router);
    kept = ['mailto:bob@example.com?subject=Hi'];
    bridge.dispatch(OPENED, kept);
    await settle();
    expect(log).toEqual(['/compose?to=bob%40example.com&subject=Hi']);

    // The next page of the same program, signed in as someone else.
    const next = insideShell();
    next.invoke.mockImplementation(shell);
    await signedIn();
    const nextRouter = await makeRouter();
    await nextRouter.push('/mail');
    const nextLog = journal(nextRouter);
    const intake = await import('@/links/intake');
    await intake.initAppLinks(nextRouter);
    await settle();
    expect(nextLog).toEqual([]);
    expect(commands(next)).toContain('deep-link|get_current');
  });

  it.each([
    ['a web link of another origin', 'https://evil.example/mail'],
    ['a link with a port', 'quorvelle://mail:8080/inbox'],
    ['a link with a line feed', 'quorvelle://mail/inbox\n'],
    ['three segments after mail', 'quorvelle://mail/a/b/c'],
    ['a script address', 'javascript:alert(1)'],
  ])('drops %s with nothing but a log line', async (_name, link) => {
    const bridge = insideShell();
    await signedIn();
    const router = await makeRouter();
    await router.push('/mail');
    const { initAppLinks } = await import('@/links/intake');
    await initAppLinks(router);
    const log = journal(router, bridge);
    const info = vi.spyOn(console, 'info').mockImplementation(() => undefined);
    bridge.dispatch(OPENED, [link]);
    await settle();
    expect(log).toEqual([]);
    expect(info).toHaveBeenCalledWith('App link rejected');
    expect(info.mock.calls.flat().join(' ')).not.toContain(link.trim());
  });

  it('goes on with later links when one navigation fails', async () => {
    const bridge = insideShell();
    await signedIn();
    const router = await makeRouter();
    await router.push('/mail');
    router.beforeEach((to) => {
      if (to.path === '/mail/broken') throw new Error('refused');
    });
    router.onError(() => undefined);
    const { initAppLinks } = await import('@/links/intake');
    await initAppLinks(router);
    const log = journal(router, bridge);
    bridge.dispatch(OPENED, ['quorvelle://mail/broken', 'quorvelle://mail/inbox/2']);
    await settle();
    expect(log).toEqual(['show', 'show', '/mail/inbox/2']);
  });
});

describe('links that need sign-in', () => {
  it('wait for the session restore and then go to the sign-in page with the link as next', async () => {
    inBrowser();
    const auth = await signedIn(false);
    let finishRestore!: () => void;
    vi.spyOn(auth, 'bootstrap').mockImplementation(
      () =>
        new Promise<void>((resolve) => {
          finishRestore = () => {
            auth.ready = true;
            resolve();
          };
        }),
    );
    const router = await makeRouter();
    const log = journal(router);
    const { initAppLinks, openAppLink } = await import('@/links/intake');
    const first = router.push('/mail');
    await initAppLinks(router);
    expect(openAppLink('/settings/devices')).toBe(true);
    await settle();
    expect(log).toEqual([]);

    finishRestore();
    await first;
    await settle();
    expect(log).toEqual(['/auth', '/auth?next=/settings/devices']);
  });
});

describe('openAppLink', () => {
  it('is false until the intake runs, then routes our links and leaves the rest to the caller', async () => {
    inBrowser();
    await signedIn();
    const router = await makeRouter();
    await router.push('/mail');
    const log = journal(router);
    const { initAppLinks, openAppLink } = await import('@/links/intake');
    expect(openAppLink('quorvelle://mail/inbox/1')).toBe(false);
    await initAppLinks(router);
    expect(openAppLink('https://example.org/news')).toBe(false);
    expect(openAppLink('quorvelle://mail/inbox/1')).toBe(true);
    await settle();
    expect(log).toEqual(['/mail/inbox/1']);
  });

  it('makes openExternal route a mailto: link inside instead of opening it outside', async () => {
    inBrowser();
    await signedIn();
    const router = await makeRouter();
    await router.push('/mail');
    const log = journal(router);
    const opened = vi.fn();
    vi.stubGlobal('open', opened);
    const { initAppLinks } = await import('@/links/intake');
    const { openExternal } = await import('@/desktop');
    await initAppLinks(router);
    await openExternal('mailto:ann@example.com');
    await openExternal('https://example.org/');
    await settle();
    expect(log).toEqual(['/compose?to=ann%40example.com']);
    expect(opened).toHaveBeenCalledWith('https://example.org/', '_blank', 'noopener,noreferrer');
  });
});

describe('wrappers and the service worker', () => {
  it('takes the pending links of the wrappers once', async () => {
    inBrowser();
    await signedIn();
    const router = await makeRouter();
    await router.push('/mail');
    const log = journal(router);
    window.QuorvelleAndroid = { takePendingLink: () => 'quorvelle://mail/inbox/a1' };
    window.__quorvellePendingLink = 'quorvelle://mail/inbox/p1';
    const { initAppLinks } = await import('@/links/intake');
    await initAppLinks(router);
    await settle();
    expect(log).toEqual(['/mail/inbox/a1', '/mail/inbox/p1']);
    expect('__quorvellePendingLink' in window).toBe(false);
    window.__quorvelleOpenLink!('quorvelle://compose');
    await settle();
    expect(log.at(-1)).toBe('/compose');
  });

  it("answers the worker's open-link message only when it takes the link", async () => {
    inBrowser();
    const worker = new EventTarget();
    Object.defineProperty(navigator, 'serviceWorker', { value: worker, configurable: true });
    await signedIn();
    const router = await makeRouter();
    await router.push('/mail');
    const log = journal(router);
    const { initAppLinks } = await import('@/links/intake');
    await initAppLinks(router);

    const answers: unknown[] = [];
    const post = (data: unknown) => {
      const port = { postMessage: (answer: unknown) => answers.push(answer) };
      worker.dispatchEvent(Object.assign(new Event('message'), { data, ports: [port] }));
    };
    post({ type: 'quorvelle:open-link', url: '/mail/inbox/9?user=u1' });
    post({ type: 'quorvelle:open-link', url: 'https://evil.example/mail' });
    post({ type: 'something-else', url: '/mail/inbox/3' });
    await settle();
    expect(answers).toEqual(['accepted']);
    expect(log).toEqual(['/mail/inbox/9?user=u1']);
    delete (navigator as { serviceWorker?: unknown }).serviceWorker;
  });
});
