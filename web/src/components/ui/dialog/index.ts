// The open state lives in the headless root, which callers use as it comes.
export { DialogClose, DialogRoot as Dialog, DialogTrigger } from 'reka-ui';
export { default as DialogContent } from './DialogContent.vue';
export { default as DialogDescription } from './DialogDescription.vue';
export { default as DialogTitle } from './DialogTitle.vue';
