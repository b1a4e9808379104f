import { fileURLToPath, URL } from 'node:url';
import tailwindcss from '@tailwindcss/vite';
import vue from '@vitejs/plugin-vue';
import { defineConfig } from 'vite';
import { startRowsPlugin } from './buildtools/inlineStartRows';

// The default server is fixed at build time; release builds get the hosted
// origin, `make run` the local contract service.
const defaultServer = (process.env.QUORVELLE_DEFAULT_SERVER ?? 'https://mail.quorvelle.app').replace(/\/+$/, '');

export default defineConfig({
  plugins: [vue(), tailwindcss(), startRowsPlugin()],
  resolve: {
    alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) },
  },
  define: {
    __QUORVELLE_DEFAULT_SERVER__: JSON.stringify(defaultServer),
    // Only the probe build for the integration tests reads it.
    __QUORVELLE_PROBE_PORT__: JSON.stringify(Number(process.env.QUORVELLE_PROBE_PORT ?? 27391)),
  },
  build: {
    outDir: fileURLToPath(new URL('../dist', import.meta.url)),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // The web view is current WebKitGTK; no legacy transforms are needed.
    target: 'es2022',
    rollupOptions: {
      output: {
        entryFileNames: 'assets/[name]-[hash:8].js',
        chunkFileNames: 'assets/[name]-[hash:8].js',
        assetFileNames: 'assets/[name]-[hash:8][extname]',
      },
    },
  },
});
