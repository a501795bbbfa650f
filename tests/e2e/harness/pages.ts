// Builds the pages against the test's backend into a temporary folder, once per run.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { REPO_ROOT } from './paths';
import { run } from './processes';
import { kitWorkFolderFor } from '../../../svelte.config.js';

/** Without a backend URL the settings' own is compiled in. */
export async function buildPages(backendUrl?: string): Promise<string> {
  const outDir = await mkdtemp(join(tmpdir(), 'kivoro-e2e-pages-'));
  try {
    await run(
      process.execPath,
      // A benchmark's CPU profile (KIVORO_BENCH_PROFILE) names the pages' own functions.
      [join(REPO_ROOT, 'node_modules/vite/bin/vite.js'), 'build', '--logLevel', 'warn', ...(process.env.KIVORO_BENCH_PROFILE ? ['--minify', 'false'] : [])],
      // Always the production build the program ships: test runners set NODE_ENV to "test" or
      // "development", which would otherwise build Svelte's development mode with its extra checks.
      { ...process.env, NODE_ENV: 'production', ...(backendUrl ? { KIVORO_BACKEND_URL: backendUrl } : {}), KIVORO_PAGES_OUT: outDir },
      REPO_ROOT,
    );
  } finally {
    await rm(join(REPO_ROOT, kitWorkFolderFor(outDir)), { recursive: true, force: true });
  }
  return outDir;
}
