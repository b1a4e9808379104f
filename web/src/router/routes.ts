// The one route table: names, paths, meta and the settings tabs. The link
// grammar and the settings dialog read the tabs from here.
import type { RouteRecordRaw } from 'vue-router';

/** The settings dialog's tabs, in the order the dialog shows them. */
export const SETTINGS_TABS = ['general', 'accounts', 'devices', 'profile'] as const;
export type SettingsTab = (typeof SETTINGS_TABS)[number];

/** The tab a route parameter names, `general` when it names none of the four. */
export function settingsTabOf(value: unknown): SettingsTab {
  return typeof value === 'string' && (SETTINGS_TABS as readonly string[]).includes(value)
    ? (value as SettingsTab)
    : 'general';
}

declare module 'vue-router' {
  interface RouteMeta {
    /** Only for a signed-in user. */
    auth?: boolean;
    /** Only for nobody signed in (the sign-in page). */
    guest?: boolean;
    /** Only for an administrator. */
    admin?: boolean;
  }
}

// Each page is its own chunk, fetched when its route is first visited.
const AuthPage = () => import('@/pages/AuthPage.vue');
const WelcomePage = () => import('@/pages/WelcomePage.vue');
const VerifyCodePage = () => import('@/pages/VerifyCodePage.vue');
const AuthLinkPage = () => import('@/pages/AuthLinkPage.vue');
const LinkActionPage = () => import('@/pages/LinkActionPage.vue');
const AdminPage = () => import('@/pages/AdminPage.vue');
export const MailPage = () => import('@/pages/MailPage.vue');

export const routes: RouteRecordRaw[] = [
  { path: '/', redirect: '/mail' },
  { path: '/auth', name: 'auth', component: AuthPage, meta: { guest: true } },
  { path: '/welcome', name: 'welcome', component: WelcomePage, meta: { auth: true } },
  { path: '/confirm-email', name: 'confirm-email', component: VerifyCodePage, meta: { auth: true } },
  { path: '/verify', name: 'verify', component: AuthLinkPage, props: { mode: 'verify' } },
  { path: '/reset', name: 'reset', component: AuthLinkPage, props: { mode: 'reset' } },
  { path: '/compose', component: LinkActionPage, meta: { auth: true } },
  { path: '/settings/:tab?', component: LinkActionPage, meta: { auth: true } },
  { path: '/oauth/complete', component: LinkActionPage, meta: { auth: true } },
  { path: '/admin/:section?/:id?', name: 'admin', component: AdminPage, meta: { auth: true, admin: true } },
  { path: '/mail/:folder?/:message?', name: 'mail', component: MailPage, meta: { auth: true } },
  { path: '/:pathMatch(.*)*', redirect: '/mail' },
];
