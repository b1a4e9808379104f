/// <reference types="vite/client" />

declare const __QUORVELLE_DEFAULT_SERVER__: string;
declare const __QUORVELLE_PROBE_PORT__: number;

declare module '*.vue' {
  import type { DefineComponent } from 'vue';
  const component: DefineComponent<object, object, unknown>;
  export default component;
}
