// The mail page's layout mode, following the window width live.
import { computed, type ComputedRef } from 'vue';
import { useMediaQuery } from '@vueuse/core';

export type LayoutMode = 'desktop' | 'tablet' | 'phone';

export const DESKTOP_QUERY = '(min-width: 1200px)';
export const PHONE_QUERY = '(max-width: 767px)';

export function layoutMode(desktop: boolean, phone: boolean): LayoutMode {
  if (desktop) return 'desktop';
  return phone ? 'phone' : 'tablet';
}

export function useLayoutMode(): ComputedRef<LayoutMode> {
  const desktop = useMediaQuery(DESKTOP_QUERY);
  const phone = useMediaQuery(PHONE_QUERY);
  return computed(() => layoutMode(desktop.value, phone.value));
}
