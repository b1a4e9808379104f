export { default as FieldLabel } from './FieldLabel.vue';
