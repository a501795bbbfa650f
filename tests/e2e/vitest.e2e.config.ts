import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

// End-to-end specs: one local backend and one pages build for the whole run, files one at a time.
export default defineConfig({
  root: fileURLToPath(new URL('../..', import.meta.url)),
  test: {
    include: ['tests/e2e/**/*.e2e.ts'],
    globalSetup: ['tests/e2e/harness/global-setup.ts'],
    fileParallelism: false,
    pool: 'forks',
    testTimeout: 60_000,
    hookTimeout: 180_000,
    teardownTimeout: 60_000,
    environment: 'node',
    reporters: ['default'],
  },
});
