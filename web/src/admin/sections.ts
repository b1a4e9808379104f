// Which console section and user the route names. The route is the only place
// they live, so reload, back and forward land on the same view.
import type { RouteLocationRaw } from 'vue-router';

export const ADMIN_SECTIONS = ['overview', 'users', 'events', 'sync'] as const;
export type AdminSection = (typeof ADMIN_SECTIONS)[number];

function single(value: unknown): string {
  if (Array.isArray(value)) return typeof value[0] === 'string' ? value[0] : '';
  return typeof value === 'string' ? value : '';
}

/** Any other value, or none, is the overview. */
export function sectionOf(param: unknown): AdminSection {
  const value = single(param);
  return (ADMIN_SECTIONS as readonly string[]).includes(value) ? (value as AdminSection) : 'overview';
}

/** A user id counts only in the users section. */
export function userIdOf(section: AdminSection, param: unknown): string | null {
  if (section !== 'users') return null;
  const value = single(param);
  return value === '' ? null : value;
}

/** Where a section, or one user of the users section, is shown. */
export function adminRoute(section: AdminSection, userId?: string): RouteLocationRaw {
  return { name: 'admin', params: userId === undefined ? { section } : { section, id: userId } };
}
