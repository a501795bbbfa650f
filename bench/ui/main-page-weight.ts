// Main page weight and time to the sign-in screen's first paint in Chromium.
// Run: npx vite-node bench/ui/main-page-weight.ts   (builds the pages into a temporary folder)
import { readFile, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { launchBrowser, newPage } from '../../tests/e2e/harness/browser';
import { buildPages } from '../../tests/e2e/harness/pages';
import { serveStatic } from '../../tests/e2e/harness/static-server';
import { percentile } from '../lib/percentile.mjs';

const BROTLI_BUDGET_BYTES = 200 * 1024;
const PAINT_RUNS = 7;

/** Sizes of the files, raw and Brotli-compressed at the highest quality. */
async function weigh(root: string, files: string[]) {
  let raw = 0;
  let brotli = 0;
  for (const file of files) {
    const bytes = await readFile(join(root, file));
    raw += bytes.length;
    brotli += brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  }
  return { files: files.length, raw, brotli };
}

const median = (values: number[]) => percentile(values, 50);

/** Median first contentful paint, and every script and style sheet the page loaded once settled. */
async function paintTimes(appUrl: string, path: string): Promise<{ paint: number; loaded: string[] }> {
  const browser = await launchBrowser();
  try {
    const times: number[] = [];
    const loaded = new Set<string>();
    for (let i = 0; i < PAINT_RUNS; i++) {
      const { context, page } = await newPage(browser);
      await page.goto(`${appUrl}${path}`);
      await page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint').length > 0);
      times.push(await page.evaluate(() => performance.getEntriesByName('first-contentful-paint')[0]!.startTime));
      await page.waitForLoadState('networkidle');
      const names = await page.evaluate(() => performance.getEntriesByType('resource').map((entry) => new URL(entry.name).pathname));
      for (const name of names) if (/^\/_app\/.*\.(js|css)$/.test(name)) loaded.add(name);
      await context.close();
    }
    return { paint: median(times), loaded: [...loaded].sort() };
  } finally {
    await browser.close();
  }
}

const kb = (bytes: number) => `${(bytes / 1024).toFixed(1)} kB`;

const pagesDir = await buildPages();
try {
  // A baseline page in the same folder: the same server and browser, no scripts.
  await writeFile(join(pagesDir, 'baseline.html'), '<!doctype html><html lang="pt-BR"><body><h1>Kivoro</h1></body></html>');
  const server = await serveStatic(pagesDir);
  try {
    const baseline = (await paintTimes(server.url, '/baseline.html')).paint;
    const { paint: signIn, loaded } = await paintTimes(server.url, '/');
    const weight = await weigh(pagesDir, loaded);
    console.log(`main page start files: ${weight.files}`);
    console.log(`main page JS + CSS: raw ${kb(weight.raw)}, brotli ${kb(weight.brotli)} (budget ${kb(BROTLI_BUDGET_BYTES)}: ${weight.brotli <= BROTLI_BUDGET_BYTES ? 'within' : 'OVER'})`);
    console.log(`first contentful paint, median of ${PAINT_RUNS}: sign-in screen ${signIn.toFixed(0)} ms, static baseline ${baseline.toFixed(0)} ms, ratio ${(signIn / baseline).toFixed(2)}`);
  } finally {
    await server.stop();
  }
} finally {
  await rm(pagesDir, { recursive: true, force: true });
}
