import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { createMemoryHistory, createRouter, type Router, type RouteRecordRaw } from 'vue-router';
import { defineComponent } from 'vue';
import type { User } from '@/api';
import { routes } from '@/router/routes';
import { OTHER_ACCOUNT_TOAST_MS, routeGuard } from '@/router/guard';
import { useAuthStore } from '@/stores/auth';
import { useUiStore } from '@/stores/ui';
import { api } from '@/api';
import { deferred, fakeService, on, user } from '../stores/harness';

const Page = defineComponent({ render: () => null });

// The real table, with each page replaced by an empty one.
function stubbed(records: RouteRecordRaw[]): RouteRecordRaw[] {
  return records.map((record) => ('component' in record && record.component ? { ...record, component: Page } : record)) as RouteRecordRaw[];
}

function makeRouter(): Router {
  const router = createRouter({ history: createMemoryHistory(), routes: stubbed(routes) });
  router.beforeEach(routeGuard);
  return router;
}

type Visitor = 'nobody' | 'user' | 'unconfirmed' | 'admin';

function signIn(visitor: Visitor): void {
  const auth = useAuthStore();
  auth.ready = true;
  if (visitor === 'nobody') return;
  const fields: Partial<User> = {
    id: 'u1',
    emailVerified: visitor !== 'unconfirmed',
    isAdmin: visitor === 'admin',
  };
  auth.user = user(fields);
  auth.emailVerificationEnabled = true;
}

async function land(visitor: Visitor, path: string): Promise<string> {
  signIn(visitor);
  const router = makeRouter();
  await router.push(path);
  return router.currentRoute.value.fullPath;
}

beforeEach(() => {
  localStorage.clear();
  setActivePinia(createPinia());
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  api.setToken(null);
});

describe('the route guard', () => {
  it.each([
    ['/', 'nobody', '/auth'],
    ['/mail', 'nobody', '/auth'],
    ['/mail/inbox/42', 'nobody', '/auth?next=/mail/inbox/42'],
    // A link into the mail view keeps its query, so it opens for the user it names.
    ['/mail?user=u1', 'nobody', '/auth?next=/mail?user=u1'],
    ['/settings/devices', 'nobody', '/auth?next=/settings/devices'],
    ['/admin', 'nobody', '/auth?next=/admin'],
    ['/auth', 'nobody', '/auth'],
    ['/verify?token=abc', 'nobody', '/verify?token=abc'],
    ['/somewhere/else', 'nobody', '/auth'],
    ['/auth', 'user', '/mail'],
    ['/auth?next=/settings/profile', 'user', '/settings/profile'],
    ['/auth?next=//evil.example/x', 'user', '/mail'],
    ['/auth?next=/confirm-email', 'user', '/mail'],
    ['/confirm-email', 'user', '/mail'],
    ['/confirm-email?next=/compose?to=a%40b.cd', 'user', '/compose?to=a@b.cd'],
    ['/admin', 'user', '/mail'],
    ['/admin/users/u7', 'admin', '/admin/users/u7'],
    ['/mail/inbox/42?user=u1', 'user', '/mail/inbox/42?user=u1'],
    ['/welcome', 'user', '/welcome'],
  ] as const)('%s for %s ends on %s', async (path, visitor, expected) => {
    expect(await land(visitor, path)).toBe(expected);
  });

  it.each([
    ['/mail', '/mail'],
    ['/mail/inbox/42', '/mail/inbox/42'],
    ['/settings/devices', '/settings/devices'],
    ['/compose', '/compose'],
    ['/oauth/complete', '/oauth/complete'],
    // Targets the grammar does not allow as `next` become the mail view.
    ['/welcome', '/mail'],
    ['/admin', '/mail'],
    ['/auth', '/mail'],
  ])('sends an unconfirmed user from %s to the code page with next %s', async (path, next) => {
    const landed = makeRouter().resolve(await land('unconfirmed', path));
    expect(landed.name).toBe('confirm-email');
    expect(landed.query).toEqual({ next });
  });

  it.each(['/verify?token=abc', '/reset?token=abc', '/confirm-email'])('leaves %s reachable to an unconfirmed user', async (path) => {
    expect(await land('unconfirmed', path)).toBe(path);
  });

  it('keeps the target an unconfirmed user already carries', async () => {
    expect(await land('unconfirmed', '/auth?next=/settings/accounts')).toBe('/confirm-email?next=/settings/accounts');
  });

  it("shows the other-account notice for 8 s and opens the plain mail view for another user's link", async () => {
    vi.useFakeTimers();
    expect(await land('user', '/mail/inbox/42?user=u2')).toBe('/mail');
    const ui = useUiStore();
    expect(ui.toasts).toEqual([
      {
        id: 1,
        kind: 'error',
        text: 'This message belongs to another Quorvelle account. Sign in to that account and open the notification again.',
      },
    ]);
    expect(OTHER_ACCOUNT_TOAST_MS).toBe(8000);
    vi.advanceTimersByTime(7999);
    expect(ui.toasts).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(ui.toasts).toHaveLength(0);
  });

  it('waits for the session restore before it decides', async () => {
    api.setToken('held-token');
    const answer = deferred();
    fakeService(on('GET', '/me', answer.promise));
    const router = makeRouter();
    let done = false;
    const navigation = router.push('/settings/profile').then(() => {
      done = true;
    });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(done).toBe(false);
    answer.release({ status: 200, body: { user: user(), session: { id: 's1' }, features: { emailVerification: false } } });
    await navigation;
    expect(router.currentRoute.value.fullPath).toBe('/settings/profile');
    expect(useAuthStore().ready).toBe(true);
  });

  it.each([
    ['a confirmed user', true, '/mail'],
    ['an unconfirmed user', false, '/confirm-email?next=/mail'],
  ])('with a stored copy of %s decides at once, before the service answers', async (_name, verified, expected) => {
    api.setToken('held-token');
    localStorage.setItem(
      'quorvelle.session',
      JSON.stringify({ user: user({ emailVerified: verified }), session: { id: 's1' }, emailVerification: true }),
    );
    const answer = deferred();
    fakeService(on('GET', '/me', answer.promise));
    const router = makeRouter();
    await router.push('/mail');
    expect(decodeURIComponent(router.currentRoute.value.fullPath)).toBe(expected);
    answer.release({ status: 200, body: { user: user({ emailVerified: verified }), session: { id: 's1' } } });
  });
});
