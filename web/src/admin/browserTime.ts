// The console writes times in the browser's own locale format, whatever the
// interface language: operators read them next to their system's clock.
export function browserDateTime(value: string): string {
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleString();
}

export function browserTimeOfDay(value: string): string {
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleTimeString();
}
