import { createPinia } from 'pinia';
import { createApp } from 'vue';
import KitPage from './KitPage.vue';
import { kitState } from './state';
import './kit.css';

// The browser test drives the page through this handle.
declare global {
  interface Window {
    kit: typeof kitState;
  }
}

window.kit = kitState;
createApp(KitPage).use(createPinia()).mount('#app');
