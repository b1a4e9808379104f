import { cva, type VariantProps } from 'class-variance-authority';

// Fixed pixel text: the badge is a drawing of a fixed size, not running text.
export const avatarInitialsVariants = cva(
  'inline-flex shrink-0 items-center justify-center rounded-full font-medium text-foreground select-none bg-[color-mix(in_srgb,var(--avatar-color)_17%,var(--background))]',
  {
    variants: {
      size: {
        sm: 'size-6 text-[10px] leading-none',
        md: 'size-8 text-[11px] leading-none',
        lg: 'size-10 text-[13px] leading-none',
      },
    },
    defaultVariants: { size: 'md' },
  },
);

export type AvatarInitialsSize = NonNullable<VariantProps<typeof avatarInitialsVariants>['size']>;
