// The router: hash-based history inside a shell (the page is served from the
// shell's own scheme, which has no server behind other paths), path-based in
// a browser.
import { createRouter, createWebHashHistory, createWebHistory, type Router } from 'vue-router';
import { isShell } from '@/platform';
import { routeGuard } from './guard';
import { routes } from './routes';

export { MailPage, routes, SETTINGS_TABS, settingsTabOf, type SettingsTab } from './routes';

export function createAppRouter(): Router {
  const router = createRouter({
    history: isShell ? createWebHashHistory() : createWebHistory(),
    routes,
  });
  router.beforeEach(routeGuard);
  return router;
}
