import { cva, type VariantProps } from 'class-variance-authority';

export const dropdownMenuItemVariants = cva(
  [
    'relative flex cursor-default items-center gap-2 rounded-sm px-2 py-1.5 text-sm outline-hidden select-none',
    'focus:bg-accent focus:text-accent-foreground',
    'data-[disabled]:pointer-events-none data-[disabled]:opacity-50 data-[inset]:pl-8',
    "[&_svg]:pointer-events-none [&_svg]:shrink-0 [&_svg:not([class*='size-'])]:size-4 [&_svg:not([class*='text-'])]:text-muted-foreground",
  ],
  {
    variants: {
      variant: {
        default: '',
        destructive:
          'text-destructive focus:bg-destructive/10 focus:text-destructive dark:focus:bg-destructive/20 *:[svg]:text-destructive!',
      },
    },
    defaultVariants: { variant: 'default' },
  },
);

export type DropdownMenuItemVariant = NonNullable<VariantProps<typeof dropdownMenuItemVariants>['variant']>;
