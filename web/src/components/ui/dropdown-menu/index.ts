export { default as DropdownMenu } from './DropdownMenu.vue';
export { default as DropdownMenuContent } from './DropdownMenuContent.vue';
export { default as DropdownMenuItem } from './DropdownMenuItem.vue';
export { default as DropdownMenuSeparator } from './DropdownMenuSeparator.vue';
export { default as DropdownMenuTrigger } from './DropdownMenuTrigger.vue';
export { dropdownMenuItemVariants, type DropdownMenuItemVariant } from './variants';
