import type { HTMLAttributes } from 'vue';
import { useVModel } from '@vueuse/core';

/** What Input and Textarea share: a value bound with v-model or held on its own. */
export interface TextFieldProps {
  modelValue?: string | number;
  defaultValue?: string | number;
  class?: HTMLAttributes['class'];
}

export type TextFieldEmit = (event: 'update:modelValue', value: string | number) => void;

// Passive: works with v-model and, without one, keeps its own value from defaultValue.
export function useTextFieldValue(props: TextFieldProps, emit: TextFieldEmit) {
  return useVModel(props, 'modelValue', emit, { passive: true, defaultValue: props.defaultValue });
}
