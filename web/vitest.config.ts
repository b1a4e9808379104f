import { fileURLToPath, URL } from 'node:url';
import vue from '@vitejs/plugin-vue';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  plugins: [vue()],
  resolve: {
    alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) },
  },
  define: {
    __QUORVELLE_DEFAULT_SERVER__: JSON.stringify('https://mail.example.test'),
    __QUORVELLE_PROBE_PORT__: '27391',
  },
  test: {
    environment: 'happy-dom',
    include: ['tests/unit/**/*.test.ts'],
    // ctest runs this beside the browser and shell tests; a component test's
    // first import can take seconds on a loaded machine (the whole layer took
    // nine minutes on two busy cores). Ceilings, not expected times.
    testTimeout: 60_000,
    expect: { poll: { timeout: 30_000 } },
  },
});
