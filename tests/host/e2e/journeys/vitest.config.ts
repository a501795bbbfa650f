import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

// Journeys of the pages inside the real desktop host under Xvfb (each spec starts its own backend and host).
export default defineConfig({
  root: fileURLToPath(new URL('../../../..', import.meta.url)),
  test: {
    include: ['tests/host/e2e/journeys/**/*.host.ts'],
    fileParallelism: false,
    pool: 'forks',
    testTimeout: 90_000,
    hookTimeout: 180_000,
    environment: 'node',
  },
});
