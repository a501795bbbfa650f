// Main page weight and time to the sign-in screen's first paint in Chromium.
// Run: npx vite-node bench/ui/main-page-weight.ts   (builds the pages into a temporary folder)
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, posix } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { launchBrowser, newPage } from '../../tests/e2e/harness/browser';
import { REPO_ROOT } from '../../tests/e2e/harness/paths';
import { run } from '../../tests/e2e/harness/processes';
import { serveStatic } from '../../tests/e2e/harness/static-server';

const BROTLI_BUDGET_BYTES = 200 * 1024;
const PAINT_RUNS = 7;

/** Every script and style sheet the main page loads at start: the shell's links and their static imports. */
async function startFiles(root: string): Promise<string[]> {
  const html = await readFile(join(root, 'index.html'), 'utf8');
  const queue = [...html.matchAll(/(?:href|src)="(\/_app\/[^"]+\.(?:js|css))"/g)].map((m) => m[1]!);
  queue.push(...[...html.matchAll(/import\("(\/_app\/[^"]+\.js)"\)/g)].map((m) => m[1]!));
  const seen = new Set<string>();
  while (queue.length > 0) {
    const file = queue.pop()!;
    if (seen.has(file)) continue;
    seen.add(file);
    if (!file.endsWith('.js')) continue;
    const source = await readFile(join(root, file), 'utf8');
    for (const m of source.matchAll(/(?:import|from)\s*["']([^"']+\.js)["']/g)) {
      queue.push(posix.join(posix.dirname(file), m[1]!));
    }
  }
  return [...seen].sort();
}

async function weigh(root: string) {
  let raw = 0;
  let brotli = 0;
  const files = await startFiles(root);
  for (const file of files) {
    const bytes = await readFile(join(root, file));
    raw += bytes.length;
    brotli += brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  }
  return { files: files.length, raw, brotli };
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

async function paintTimes(appUrl: string, path: string): Promise<number> {
  const browser = await launchBrowser();
  try {
    const times: number[] = [];
    for (let i = 0; i < PAINT_RUNS; i++) {
      const { context, page } = await newPage(browser);
      await page.goto(`${appUrl}${path}`);
      await page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint').length > 0);
      times.push(await page.evaluate(() => performance.getEntriesByName('first-contentful-paint')[0]!.startTime));
      await context.close();
    }
    return median(times);
  } finally {
    await browser.close();
  }
}

const kb = (bytes: number) => `${(bytes / 1024).toFixed(1)} kB`;

const pagesDir = await mkdtemp(join(tmpdir(), 'kivoro-bench-pages-'));
try {
  await run(process.execPath, [join(REPO_ROOT, 'node_modules/vite/bin/vite.js'), 'build', '--logLevel', 'warn'], { ...process.env, KIVORO_PAGES_OUT: pagesDir }, REPO_ROOT);
  // A baseline page in the same folder: the same server and browser, no scripts.
  await import('node:fs/promises').then((fs) =>
    fs.writeFile(join(pagesDir, 'baseline.html'), '<!doctype html><html lang="pt-BR"><body><h1>Kivoro</h1></body></html>'),
  );
  const weight = await weigh(pagesDir);
  const server = await serveStatic(pagesDir);
  try {
    const baseline = await paintTimes(server.url, '/baseline.html');
    const signIn = await paintTimes(server.url, '/');
    console.log(`main page start files: ${weight.files}`);
    console.log(`main page JS + CSS: raw ${kb(weight.raw)}, brotli ${kb(weight.brotli)} (budget ${kb(BROTLI_BUDGET_BYTES)}: ${weight.brotli <= BROTLI_BUDGET_BYTES ? 'within' : 'OVER'})`);
    console.log(`first contentful paint, median of ${PAINT_RUNS}: sign-in screen ${signIn.toFixed(0)} ms, static baseline ${baseline.toFixed(0)} ms, ratio ${(signIn / baseline).toFixed(2)}`);
  } finally {
    await server.stop();
  }
} finally {
  await rm(pagesDir, { recursive: true, force: true });
}
