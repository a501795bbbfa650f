// Once per run: the local backend, the pages built against it, and a static server for them.
import { rm } from 'node:fs/promises';
import type { TestProject } from 'vitest/node';
import { LocalBackend } from '../../lib/local-backend.mjs';
import { buildPages } from './pages';
import { serveStatic } from './static-server';

export interface E2eEnvironment {
  appUrl: string;
  backendUrl: string;
  publishableKey: string;
  mailboxDir: string;
  pagesDir: string;
}

declare module 'vitest' {
  export interface ProvidedContext {
    kivoro: E2eEnvironment;
  }
}

export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const backend = await LocalBackend.start();
  let pagesDir = '';
  try {
    pagesDir = await buildPages(backend.url);
    const pages = await serveStatic(pagesDir);
    project.provide('kivoro', {
      appUrl: pages.url,
      backendUrl: backend.url,
      publishableKey: backend.publishableKey,
      mailboxDir: backend.mailboxDir,
      pagesDir,
    });
    return async () => {
      await pages.stop();
      await backend.dispose();
      await rm(pagesDir, { recursive: true, force: true });
    };
  } catch (error) {
    await backend.dispose();
    if (pagesDir) await rm(pagesDir, { recursive: true, force: true });
    throw error;
  }
}
