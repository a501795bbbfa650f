// What the browser benchmarks share: a local backend, the pages built against it and served,
// one Chromium, torn down in the reverse order whatever happens; and the figures' arithmetic.
import { rm } from 'node:fs/promises';
import type { Browser } from 'playwright-core';
import { launchBrowser } from '../../tests/e2e/harness/browser';
import type { E2eEnvironment } from '../../tests/e2e/harness/global-setup';
import { LocalBackend } from '../../tests/lib/local-backend.mjs';
import { buildPages } from '../../tests/e2e/harness/pages';
import { serveStatic } from '../../tests/e2e/harness/static-server';

export interface BenchWorld {
  env: E2eEnvironment;
  browser: Browser;
}

/** `browserArgs`: more Chromium switches (e.g. a sound file for the fake microphone). */
export async function withBenchWorld(run: (world: BenchWorld) => Promise<void>, browserArgs: readonly string[] = []): Promise<void> {
  const backend = await LocalBackend.start();
  let pagesDir: string;
  try {
    pagesDir = await buildPages(backend.url);
  } catch (error) {
    // A failed build must not leave the backend (and its database and relay) running.
    await backend.dispose();
    throw error;
  }
  const pages = await serveStatic(pagesDir);
  const browser = await launchBrowser(browserArgs);
  try {
    const env: E2eEnvironment = { appUrl: pages.url, backendUrl: backend.url, publishableKey: backend.publishableKey, mailboxDir: backend.mailboxDir, pagesDir };
    await run({ env, browser });
  } finally {
    await browser.close();
    await pages.stop();
    await backend.dispose();
    await rm(pagesDir, { recursive: true, force: true });
  }
}

export { percentile } from './percentile.mjs';

export const fmt = (ms: number) => `${ms.toFixed(1)} ms`;
