import { createApp } from 'vue';
import { createPinia } from 'pinia';
import App from './App.vue';
import { createAppRouter } from './router';
import { startTheme, useAuthStore } from './stores/auth';
import './styles/main.css';

startTheme();
const app = createApp(App);
app.use(createPinia());
// The store applies the stored theme and language when it is created.
useAuthStore();
const router = createAppRouter();
app.use(router);
app.mount('#app');

// Integration-test builds only; release builds drop this branch entirely.
if (import.meta.env.MODE === 'probe') {
  void import('./testing/probe').then(({ startProbe }) => startProbe());
}
