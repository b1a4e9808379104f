// The application's route table and guard on a memory history, with empty pages.
import { defineComponent, type Component } from 'vue';
import { createMemoryHistory, createRouter, type Router, type RouteRecordRaw } from 'vue-router';

const Page = defineComponent({ render: () => null });

/** `pages` names the real pages to keep, by route path; all others are empty. */
export async function makeRouter(pages: Record<string, Component> = {}): Promise<Router> {
  // Loaded here so a test that reloads modules gets the same store instances as the guard.
  const { routes } = await import('@/router/routes');
  const { routeGuard } = await import('@/router/guard');
  const records = routes.map((record) =>
    'component' in record && record.component ? { ...record, component: pages[record.path] ?? Page } : record,
  ) as RouteRecordRaw[];
  const router = createRouter({ history: createMemoryHistory(), routes: records });
  router.beforeEach(routeGuard);
  return router;
}
