// The frame places one provider for the whole page; it is the headless one.
export { TooltipProvider } from 'reka-ui';
export { default as Tooltip } from './Tooltip.vue';
export { default as TooltipContent } from './TooltipContent.vue';
export { default as TooltipTrigger } from './TooltipTrigger.vue';
