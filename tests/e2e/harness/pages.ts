// Builds the pages against the test's backend into a temporary folder, once per run.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { REPO_ROOT } from './paths';
import { run } from './processes';
import { kitWorkFolderFor } from '../../../svelte.config.js';

/**
 * Without a backend URL the settings' own is compiled in. `asShipped`: built as `npm run build:ui`
 * builds them; otherwise the runner's NODE_ENV (vitest's "test", vite-node's "development")
 * reaches the build and compiles the components with their development checks, which benchmarks
 * must not time.
 */
export async function buildPages(backendUrl?: string, { asShipped = false } = {}): Promise<string> {
  const outDir = await mkdtemp(join(tmpdir(), 'kivoro-e2e-pages-'));
  try {
    await run(
      process.execPath,
      [join(REPO_ROOT, 'node_modules/vite/bin/vite.js'), 'build', '--logLevel', 'warn'],
      {
        ...process.env,
        ...(backendUrl ? { KIVORO_BACKEND_URL: backendUrl } : {}),
        ...(asShipped ? { NODE_ENV: 'production' } : {}),
        KIVORO_PAGES_OUT: outDir,
      },
      REPO_ROOT,
    );
  } finally {
    await rm(join(REPO_ROOT, kitWorkFolderFor(outDir)), { recursive: true, force: true });
  }
  return outDir;
}
