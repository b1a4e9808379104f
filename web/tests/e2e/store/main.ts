// A page with nothing but the application's stores, so the browser test can
// drive the mail store in a real page: real IndexedDB, real fetch.
import { createPinia, setActivePinia } from 'pinia';
import { useMailStore } from '@/stores/mail';

declare global {
  interface Window {
    mailStore: ReturnType<typeof useMailStore>;
  }
}

setActivePinia(createPinia());
window.mailStore = useMailStore();
document.body.dataset.ready = '1';
