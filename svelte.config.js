import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';
import { createHash } from 'node:crypto';
import { resolve } from 'node:path';

// Tests build the pages into their own folder (KIVORO_PAGES_OUT); such a build also gets its own
// SvelteKit work folder so that it never races the main build or another test's build.
/** The SvelteKit work folder of a build into `pagesOut` (tests remove it after their build). */
/** @param {string} pagesOut */
export function kitWorkFolderFor(pagesOut) {
  return `.svelte-kit/out-${createHash('sha1').update(resolve(pagesOut)).digest('hex').slice(0, 12)}`;
}

const pagesOut = process.env.KIVORO_PAGES_OUT ? resolve(process.env.KIVORO_PAGES_OUT) : 'build';
const kitOutDir = process.env.KIVORO_PAGES_OUT ? kitWorkFolderFor(pagesOut) : '.svelte-kit';

/** @type {import('@sveltejs/kit').Config} */
const config = {
  preprocess: vitePreprocess(),
  compilerOptions: { runes: true },
  kit: {
    adapter: adapter({ pages: pagesOut, assets: pagesOut, fallback: undefined, strict: true }),
    outDir: kitOutDir,
    files: {
      appTemplate: 'ui/shell/app.html',
      errorTemplate: 'ui/shell/error.html',
      assets: 'ui/shell/static',
      routes: 'ui/app/routes',
      hooks: { client: 'ui/app/hooks.client', server: 'ui/app/hooks.server', universal: 'ui/app/hooks' },
      lib: 'ui',
      params: 'ui/app/params',
    },
    // The host's scheme cannot serve fetch() in its engine: never poll for a new build.
    version: { pollInterval: 0 },
    // Absolute asset paths: the host serves index.html for unknown paths at any depth.
    paths: { relative: false },
    // Style sheets go inside the page shell: one request fewer each before the first paint.
    inlineStyleThreshold: 64 * 1024,
    prerender: { handleHttpError: 'fail' },
  },
};

export default config;
