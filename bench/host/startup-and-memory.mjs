// Cold and warm start to the main page's load event and to the sign-in screen's first contentful paint, and
// summed proportional memory (PSS) of the host and all its web processes, against Debian's Chromium showing the
// same built pages in --app mode, side by side on one Xvfb, alternating, 10 rounds each; medians and their
// ratios, a static page's first paint as the baseline, and a traced load of the main page in each showing where
// the time goes. Also the bridge round trip and the packaged size. Cold: a fresh profile (no engine caches);
// the system's file cache stays warm, as emptying it would disturb everything else on the machine.
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync, existsSync, copyFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, extname, resolve } from 'node:path';
import CDP from 'chrome-remote-interface';
import { setTimeout as sleep } from 'node:timers/promises';
import { Display, HostSession, freePort, hostExecutable, repositoryRoot, run, stopProcess, waitFor } from '../../tests/host/harness/host-harness.mjs';
import { percentile } from '../lib/percentile.mjs';
import { formatBreakdown, startBreakdown, traceReload } from './start-trace.mjs';

const RUNS = Number(process.env.KIVORO_BENCH_RUNS ?? 10);
const pagesDir = join(repositoryRoot, 'build');
const median = (values) => percentile(values, 50);

// A page with no scripts, beside the built pages on the same server: the first-paint baseline.
const STATIC_PAGE = '<!doctype html><html lang="pt-BR"><body><h1>Kivoro</h1></body></html>';
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.png': 'image/png', '.svg': 'image/svg+xml' };
function servePages() {
  const server = createServer((request, response) => {
    let path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    if (path === '/baseline.html') return response.writeHead(200, { 'content-type': 'text/html' }).end(STATIC_PAGE);
    let file = join(pagesDir, path);
    if (!file.startsWith(pagesDir) || !existsSync(file) || statSync(file).isDirectory()) {
      file = existsSync(join(file, 'index.html')) ? join(file, 'index.html') : join(pagesDir, 'index.html');
    }
    response.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  return new Promise((r) => server.listen(0, '127.0.0.1', () => r(server)));
}

function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {}
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
  return all;
}

function pssMiB(pid) {
  let kib = 0;
  for (const p of descendants(pid)) {
    try {
      const match = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
      if (match) kib += Number(match[1]);
    } catch {}
  }
  return kib / 1024;
}

// Navigation start, DOM ready, load and the first contentful paint (the sign-in screen drawn), in ms after spawn.
async function startTimes(client, spawnedAt) {
  const read = async () => (await client.Runtime.evaluate({
    expression: `(() => {
      const n = performance.getEntriesByType("navigation")[0];
      const p = performance.getEntriesByName("first-contentful-paint")[0];
      return document.readyState === "complete" && n && p ? [performance.timeOrigin, n.domContentLoadedEventStart, n.loadEventStart, p.startTime] : null;
    })()`,
    returnByValue: true,
  })).result.value;
  const [origin, contentLoaded, load, paint] = await waitFor('the load event and the first paint', read, { interval: 20, timeout: 120000 });
  const at = (offset) => origin + offset - spawnedAt;
  return { navigation: origin - spawnedAt, contentLoaded: at(contentLoaded), load: at(load), paint: at(paint), paintAfterNavigation: paint };
}

// The engine's helper processes outlive the main one for a moment; wait for them (by id) before the profile is
// reused or removed.
async function stopWithHelpers(pid, stop) {
  const helpers = descendants(pid).slice(1);
  await stop();
  await waitFor('the helper processes to end', () => helpers.every((helper) => !existsSync(`/proc/${helper}`)), { timeout: 5000 }).catch(() => {
    for (const helper of helpers) try { process.kill(helper, 'SIGKILL'); } catch {}
  });
}

// One start of the host; `home` kept between calls makes the second a warm start (profile and caches in place).
async function measureHost(display, { home, memory = false, trace = false } = {}) {
  const spawnedAt = Date.now();
  const host = await HostSession.start({ display, home, env: { QTWEBENGINE_CHROMIUM_FLAGS: '' } });
  try {
    const page = await host.page('main');
    const startup = await startTimes(page.client, spawnedAt);
    const events = trace ? { url: page.target.url, list: await traceReload(host.debugPort, page.client) } : null;
    if (memory) await sleep(1500);
    const pss = memory ? pssMiB(host.pid()) : NaN;
    await page.close();
    return { startup, memory: pss, events };
  } finally {
    await stopWithHelpers(host.pid(), () => host.stop());
  }
}

// One start of Chromium --app on `url`; the same `profile` twice makes the second a warm start.
async function measureChromium(display, url, { profile, memory = false, trace = false } = {}) {
  const port = await freePort();
  const spawnedAt = Date.now();
  const chromium = spawn('/usr/bin/chromium', [`--app=${url}`, `--user-data-dir=${profile}`, `--remote-debugging-port=${port}`, '--no-sandbox',
    '--disable-background-networking', '--disable-component-update', '--no-first-run', '--window-size=1200,780'], { env: display.env(), stdio: 'ignore' });
  try {
    const target = await waitFor('chromium page', async () => {
      const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      return list.find((t) => t.type === 'page' && t.url.startsWith(url));
    }, { interval: 20, timeout: 60000 });
    const client = await CDP({ port, target: target.id });
    const startup = await startTimes(client, spawnedAt);
    const events = trace ? { url, list: await traceReload(port, client) } : null;
    if (memory) await sleep(1500);
    const pss = memory ? pssMiB(chromium.pid) : NaN;
    await client.close();
    return { startup, memory: pss, events };
  } finally {
    await stopWithHelpers(chromium.pid, () => stopProcess(chromium));
  }
}

async function inFreshFolder(name, use) {
  const folder = mkdtempSync(join(tmpdir(), `kivoro-bench-${name}-`));
  try {
    return await use(folder);
  } finally {
    rmSync(folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

/** A cold start and then a warm one of the same profile; memory is read after the cold one. */
const coldAndWarm = (name, start) => inFreshFolder(name, async (folder) => ({ cold: await start(folder, true), warm: await start(folder, false) }));

async function bridgeRoundTrip(display) {
  const host = await HostSession.start({ display });
  try {
    const page = await host.page('main');
    const times = await page.evaluate(`(async () => {
      const times = [];
      for (let i = 0; i < 1000; i++) {
        const start = performance.now();
        await window.__KIVORO__.invoke('app.version');
        times.push(performance.now() - start);
      }
      return times;
    })()`);
    await page.close();
    return median(times);
  } finally {
    await host.stop();
  }
}

async function packagedSize() {
  const folder = mkdtempSync(join(tmpdir(), 'kivoro-bench-size-'));
  const copy = join(folder, 'kivoro');
  copyFileSync(hostExecutable, copy);
  await run('strip', [copy]);
  const size = statSync(copy).size;
  rmSync(folder, { recursive: true, force: true });
  return size / 1e6;
}

const display = await Display.start();
const server = await servePages();
const url = `http://127.0.0.1:${server.address().port}/`;
const host = [];
const chromium = [];
const baseline = [];
try {
  // Warm the file cache for both, then measure alternately.
  const hostStart = () => coldAndWarm('host', (home, memory) => measureHost(display, { home, memory }));
  const chromiumStart = () => coldAndWarm('chromium', (profile, memory) => measureChromium(display, url, { profile, memory }));
  await hostStart();
  await chromiumStart();
  for (let i = 0; i < RUNS; i++) {
    host.push(await hostStart());
    chromium.push(await chromiumStart());
    const staticPage = await inFreshFolder('chromium', (profile) => measureChromium(display, `${url}baseline.html`, { profile }));
    baseline.push(staticPage.startup.paintAfterNavigation);
  }
  const figure = (runs, start, phase) => median(runs.map((r) => r[start].startup[phase]));
  const ms = (value) => `${value.toFixed(0)} ms`;
  for (const start of ['cold', 'warm']) {
    for (const [phase, label, target] of [['load', 'to load', ''], ['paint', 'to the sign-in screen painted (first contentful paint)', ' (target <= 1.0; aim 0.75)']]) {
      const h = figure(host, start, phase);
      const c = figure(chromium, start, phase);
      console.log(`${start} start ${label}: host ${ms(h)}, chromium --app ${ms(c)}, ratio ${(h / c).toFixed(2)}${target}`);
    }
    const phases = (runs) => ['navigation', 'contentLoaded'].map((phase) => `${phase} ${ms(figure(runs, start, phase))}`).join(', ');
    console.log(`  on the way (${start}): host ${phases(host)}; chromium ${phases(chromium)}`);
  }
  const staticPaint = median(baseline);
  for (const start of ['cold', 'warm']) {
    const h = figure(host, start, 'paintAfterNavigation');
    const c = figure(chromium, start, 'paintAfterNavigation');
    console.log(`first contentful paint after navigation start (${start}): sign-in screen host ${ms(h)}, chromium ${ms(c)}; static page in chromium ${ms(staticPaint)}; host ratio ${(h / staticPaint).toFixed(2)} (target <= 2)`);
  }
  const hostMemory = median(host.map((r) => r.cold.memory));
  const chromiumMemory = median(chromium.map((r) => r.cold.memory));
  console.log(`summed PSS after load: host ${hostMemory.toFixed(0)} MiB, chromium --app ${chromiumMemory.toFixed(0)} MiB, ratio ${(hostMemory / chromiumMemory).toFixed(2)} (target <= 0.8)`);

  // Where the time goes between navigation start and the first paint: one traced page load in each.
  const hostTrace = (await inFreshFolder('host', (home) => measureHost(display, { home, trace: true }))).events;
  console.log(`trace of the main page loading, host: ${formatBreakdown(startBreakdown(hostTrace.list, hostTrace.url))}`);
  const chromiumTrace = (await inFreshFolder('chromium', (profile) => measureChromium(display, url, { profile, trace: true }))).events;
  console.log(`trace of the main page loading, chromium --app: ${formatBreakdown(startBreakdown(chromiumTrace.list, chromiumTrace.url))}`);

  console.log(`bridge round trip (app.version, 1000 calls): median ${(await bridgeRoundTrip(display)).toFixed(3)} ms (target <= 1 ms)`);
  console.log(`packaged program (stripped executable with the compiled-in pages): ${(await packagedSize()).toFixed(2)} MB (target <= 15 MB)`);
} finally {
  server.close();
  await display.stop();
}
