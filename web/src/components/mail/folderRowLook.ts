// The look the sidebar's rows share: the favourites, the folder rows, the
// add-mailbox entry and the profile button. (Written out whole: the style
// framework finds classes only as literal text.)
export const rowBase =
  'group/row relative flex min-h-9 w-full cursor-default items-center gap-2 rounded-[10px] pr-1.5 text-left text-sm outline-none select-none compact:min-h-11 compact:text-[15px] touch:min-h-11 touch:text-[15px] focus-visible:ring-2 focus-visible:ring-ring/50';
export const rowIdle = 'hover:bg-black/5 dark:hover:bg-white/5';
export const rowActive = 'bg-[color-mix(in_srgb,var(--foreground)_8%,var(--sidebar))] font-medium text-foreground';
