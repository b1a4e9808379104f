import { createApp } from 'vue';
import App from './App.vue';
import './styles/main.css';

createApp(App).mount('#app');

// Integration-test builds only; release builds drop this branch entirely.
if (import.meta.env.MODE === 'probe') {
  void import('./testing/probe').then(({ startProbe }) => startProbe());
}
