export { default as Button } from './Button.vue';
export { buttonVariants, type ButtonSize, type ButtonVariant, type ButtonVariants } from './variants';
