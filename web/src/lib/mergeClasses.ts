import { clsx, type ClassValue } from 'clsx';
import { extendTailwindMerge } from 'tailwind-merge';

export type { ClassValue };

// The merger must know our own type scale, or it would take `text-2xs` for a
// colour and keep it beside `text-sm`.
const mergeUtilities = extendTailwindMerge({
  extend: {
    theme: {
      text: ['2xs', 'xs', 'sm', 'base', 'lg', 'xl', '2xl'],
    },
  },
});

/**
 * Joins class inputs (texts, lists, records of class to condition) and drops
 * every utility a later one of the same kind overrides, so the caller's class,
 * passed last, wins over the component's.
 */
export function mergeClasses(...inputs: ClassValue[]): string {
  return mergeUtilities(clsx(inputs));
}
