// Cold start to the main page's load event and summed proportional memory (PSS) of the host and all its web
// processes, against Debian's Chromium showing the same built pages in --app mode, side by side on one Xvfb,
// alternating, 10 runs each; medians and their ratios. Also the bridge round trip and the packaged size.
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync, existsSync, copyFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, extname, resolve } from 'node:path';
import CDP from 'chrome-remote-interface';
import { Display, HostSession, freePort, hostExecutable, repositoryRoot, run, sleep, stopProcess, waitFor } from '../../tests/host/harness/host-harness.mjs';
import { percentile } from '../lib/percentile.mjs';

const RUNS = Number(process.env.KIVORO_BENCH_RUNS ?? 10);
const pagesDir = join(repositoryRoot, 'build');
const median = (values) => percentile(values, 50);

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.png': 'image/png', '.svg': 'image/svg+xml' };
function servePages() {
  const server = createServer((request, response) => {
    let path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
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

async function loadEventAfterSpawn(client, spawnedAt) {
  await waitFor('the load event', async () => (await client.Runtime.evaluate({ expression: 'document.readyState', returnByValue: true })).result.value === 'complete', { interval: 20 });
  const { result } = await client.Runtime.evaluate({
    expression: '(() => { const n = performance.getEntriesByType("navigation")[0]; return [performance.timeOrigin, n.domContentLoadedEventStart, n.loadEventStart]; })()',
    returnByValue: true,
  });
  const [origin, contentLoaded, load] = result.value;
  return { navigation: origin - spawnedAt, contentLoaded: origin + contentLoaded - spawnedAt, load: origin + load - spawnedAt };
}

async function measureHost(display) {
  const spawnedAt = Date.now();
  const host = await HostSession.start({ display, env: { QTWEBENGINE_CHROMIUM_FLAGS: '' } });
  try {
    const page = await host.page('main');
    const startup = await loadEventAfterSpawn(page.client, spawnedAt);
    await sleep(1500);
    const memory = pssMiB(host.pid());
    await page.close();
    return { startup, memory };
  } finally {
    await host.stop();
  }
}

async function measureChromium(display, url) {
  const profile = mkdtempSync(join(tmpdir(), 'kivoro-bench-chromium-'));
  const port = await freePort();
  const spawnedAt = Date.now();
  const chromium = spawn('/usr/bin/chromium', [`--app=${url}`, `--user-data-dir=${profile}`, `--remote-debugging-port=${port}`, '--no-sandbox',
    '--disable-background-networking', '--disable-component-update', '--no-first-run', '--window-size=1200,780'], { env: display.env(), stdio: 'ignore' });
  try {
    const target = await waitFor('chromium page', async () => {
      const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      return list.find((t) => t.type === 'page' && t.url.startsWith(url));
    }, { interval: 20 });
    const client = await CDP({ port, target: target.id });
    const startup = await loadEventAfterSpawn(client, spawnedAt);
    await sleep(1500);
    const memory = pssMiB(chromium.pid);
    await client.close();
    return { startup, memory };
  } finally {
    const helpers = descendants(chromium.pid).slice(1);
    await stopProcess(chromium);
    // Chromium's helpers outlive the browser process for a moment; wait for them (by id) before removing the profile.
    await waitFor('chromium helpers to end', () => helpers.every((pid) => !existsSync(`/proc/${pid}`)), { timeout: 5000 }).catch(() => {
      for (const pid of helpers) try { process.kill(pid, 'SIGKILL'); } catch {}
    });
    rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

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
try {
  await measureHost(display); // warm the file cache for both, then measure alternately
  await measureChromium(display, url);
  for (let i = 0; i < RUNS; i++) {
    host.push(await measureHost(display));
    chromium.push(await measureChromium(display, url));
  }
  const hostStart = median(host.map((r) => r.startup.load));
  const chromiumStart = median(chromium.map((r) => r.startup.load));
  const phases = (runs) => ['navigation', 'contentLoaded'].map((phase) => `${phase} ${median(runs.map((r) => r.startup[phase])).toFixed(0)} ms`).join(', ');
  const hostMemory = median(host.map((r) => r.memory));
  const chromiumMemory = median(chromium.map((r) => r.memory));
  console.log(`cold start to load: host ${hostStart.toFixed(0)} ms, chromium --app ${chromiumStart.toFixed(0)} ms, ratio ${(hostStart / chromiumStart).toFixed(2)} (target <= 0.75)`);
  console.log(`  on the way: host ${phases(host)}; chromium ${phases(chromium)} (load waits for the web-font host, which is unreachable offline)`);
  console.log(`summed PSS after load: host ${hostMemory.toFixed(0)} MiB, chromium --app ${chromiumMemory.toFixed(0)} MiB, ratio ${(hostMemory / chromiumMemory).toFixed(2)} (target <= 0.8)`);
  console.log(`bridge round trip (app.version, 1000 calls): median ${(await bridgeRoundTrip(display)).toFixed(3)} ms (target <= 1 ms)`);
  console.log(`packaged program (stripped executable with the compiled-in pages): ${(await packagedSize()).toFixed(2)} MB (target <= 15 MB)`);
} finally {
  server.close();
  await display.stop();
}
