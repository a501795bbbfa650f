import { sveltekit } from '@sveltejs/kit/vite';
import { defineConfig } from 'vite';
import { readSettings } from './ui/backend/settings-file';
import { startUpChunk } from './ui/build/start-up-chunk';

// The host's web view is Chromium 102: nothing newer may reach the built pages.
const ENGINE_TARGET = 'chrome102';

export default defineConfig({
  plugins: [sveltekit(), startUpChunk()],
  define: {
    __KIVORO_SETTINGS__: JSON.stringify(readSettings(process.env)),
  },
  build: {
    target: ENGINE_TARGET,
    cssTarget: ENGINE_TARGET,
    // Module preload polyfill would fetch() the page's own files.
    modulePreload: { polyfill: false },
  },
  esbuild: { target: ENGINE_TARGET },
  optimizeDeps: { esbuildOptions: { target: ENGINE_TARGET } },
});
