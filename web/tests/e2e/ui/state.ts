import { reactive } from 'vue';

export type KitDialog = 'none' | 'panel' | 'fullscreen';

export const kitState = reactive({
  dialog: 'none' as KitDialog,
  menuOpen: false,
  tooltipOpen: false,
});
