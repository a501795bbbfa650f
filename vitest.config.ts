import { svelte } from '@sveltejs/vite-plugin-svelte';
import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';
import { readSettings } from './ui/backend/settings-file';

// Unit tests of page logic only: no SvelteKit, no browser.
export default defineConfig({
  plugins: [svelte({ hot: false, compilerOptions: { runes: true } })],
  define: { __KIVORO_SETTINGS__: JSON.stringify(readSettings({})) },
  resolve: { alias: { $lib: fileURLToPath(new URL('./ui', import.meta.url)) } },
  test: {
    include: ['ui/**/*.test.ts'],
    environment: 'node',
  },
});
