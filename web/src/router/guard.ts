// The route guard: the first rule that matches decides where a navigation goes.
import type { NavigationGuardWithThis, RouteLocationNormalized, RouteLocationRaw } from 'vue-router';
import { useAuthStore } from '@/stores/auth';
import { useUiStore } from '@/stores/ui';
import { safeNextPath } from '@/lib/appLinks';
import { t } from '@/i18n';

/** How long the notice for another account's link stays. */
export const OTHER_ACCOUNT_TOAST_MS = 8000;

function queryText(to: RouteLocationNormalized, name: string): string | undefined {
  const value = to.query[name];
  return typeof value === 'string' ? value : undefined;
}

/** Where `to` must go instead, or true to let it through. */
export async function guardRoute(to: RouteLocationNormalized): Promise<true | RouteLocationRaw> {
  const auth = useAuthStore();
  if (!auth.ready) await auth.bootstrap();

  const signedIn = auth.user !== null;
  if (to.meta.auth && !signedIn) {
    // Plain "/mail" is where everyone lands anyway; a `next` would only clutter the
    // address. With a query it is a link that must survive the sign-in.
    return to.fullPath === '/mail' ? { name: 'auth' } : { name: 'auth', query: { next: to.fullPath } };
  }

  if (auth.needsEmailVerification && (to.meta.auth || to.meta.guest) && to.name !== 'confirm-email') {
    return { name: 'confirm-email', query: { next: safeNextPath(queryText(to, 'next') ?? to.fullPath) } };
  }

  if ((to.name === 'confirm-email' && !auth.needsEmailVerification) || (to.meta.guest && signedIn)) {
    return safeNextPath(queryText(to, 'next'));
  }

  if (to.meta.admin && auth.user?.isAdmin !== true) return { name: 'mail' };

  const linkedUser = to.query.user;
  if (to.name === 'mail' && typeof linkedUser === 'string' && linkedUser !== auth.user?.id) {
    useUiStore().toast(t('links.otherAccount'), 'error', OTHER_ACCOUNT_TOAST_MS);
    return { name: 'mail' };
  }

  return true;
}

export const routeGuard: NavigationGuardWithThis<undefined> = (to) => guardRoute(to);
