// Starts the real host under Xvfb with remote debugging and hands out a Chrome DevTools Protocol session per
// window. Every process it starts is stopped by process id in stop().
//
//   const display = await Display.start();                  // { windowManager: true } adds openbox
//   const host = await HostSession.start({ display });       // out/src/kivoro, fresh HOME, fake media devices
//   const main = await host.page('main');                    // waits for the window's bridge and the load
//   await main.evaluate(`window.__KIVORO__.invoke('app.version')`);
//   await main.click(x, y);                                  // real input through CDP
//   await main.close(); await host.stop(); await display.stop();
//
// The pages are those compiled into the executable. For a journey against a test's own backend, build the pages
// with KIVORO_BACKEND_URL and KIVORO_PAGES_OUT into a folder and pass it as `pagesDir`: the test build of the
// host then serves that folder through the same routing. KIVORO_BUILD_DIR picks the build folder.
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync, mkdirSync, writeFileSync, chmodSync, readdirSync, readFileSync, readlinkSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import CDP from 'chrome-remote-interface';
import { waitFor, within } from '../../lib/waits.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
export const buildDir = resolve(root, process.env.KIVORO_BUILD_DIR ?? 'out');
export const hostExecutable = process.env.KIVORO_HOST_EXECUTABLE ?? join(buildDir, 'src/kivoro');
export const testHostExecutable = join(buildDir, 'tests/host/kivoro-test-host');

export { waitFor } from '../../lib/waits.mjs';

export function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
    server.on('error', reject);
  });
}

export function run(command, args, env = process.env) {
  return new Promise((resolveRun) => {
    execFile(command, args, { env }, (error, stdout, stderr) => resolveRun({ code: error ? error.code ?? 1 : 0, stdout, stderr }));
  });
}

function exited(child) {
  return new Promise((r) => {
    if (child.exitCode !== null || child.signalCode !== null) r({ code: child.exitCode, signal: child.signalCode });
    else child.once('exit', (code, signal) => r({ code, signal }));
  });
}

async function stopProcess(child, signal = 'SIGTERM', grace = 5000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  child.kill(signal);
  const result = await within(exited(child), grace);
  if (!result) {
    child.kill('SIGKILL');
    await exited(child);
  }
}

export class Display {
  static async start({ windowManager = false } = {}) {
    const display = new Display();
    // Xvfb picks a free display itself and reports it on fd 3, so parallel suites never race for a number.
    display.xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    let reported = '';
    display.xvfb.stdio[3].on('data', (d) => { reported += d; });
    const number = await waitFor('Xvfb', () => reported.includes('\n') && reported.trim(), { timeout: 30000 });
    display.name = `:${number}`;
    if (windowManager) {
      display.windowManager = spawn('openbox', ['--sm-disable'], { stdio: 'ignore', env: { ...process.env, DISPLAY: display.name } });
      await waitFor('openbox', async () => (await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], display.env())).stdout.includes('window id'), { timeout: 30000 });
    }
    return display;
  }

  env(extra = {}) {
    return { ...process.env, DISPLAY: this.name, ...extra };
  }

  async stop() {
    await stopProcess(this.windowManager);
    await stopProcess(this.xvfb);
  }
}

const SPARE_PAGE_URL = 'about:blank';

export class HostSession {
  // options: display (Display), executable, env (extra variables), args, home (a folder; fresh when absent),
  // pagesDir (a folder of built pages: runs the test host, which serves them instead of its compiled-in ones)
  static async start({ display, executable, env = {}, args = [], home, pagesDir } = {}) {
    executable ??= pagesDir ? testHostExecutable : hostExecutable;
    if (pagesDir) env = { ...env, KIVORO_TEST_PAGES_DIR: resolve(pagesDir) };
    const session = new HostSession();
    session.display = display;
    session.ownHome = !home;
    session.home = home ?? mkdtempSync(join(tmpdir(), 'kivoro-host-home-'));
    session.debugPort = await freePort();
    session.output = '';
    session.executable = executable;
    session.args = args;
    session.env = display.env({
      HOME: session.home,
      XDG_DATA_HOME: join(session.home, '.local/share'),
      XDG_CACHE_HOME: join(session.home, '.cache'),
      XDG_CONFIG_HOME: join(session.home, '.config'),
      QTWEBENGINE_DISABLE_SANDBOX: '1',
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${session.debugPort}`,
      QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream',
      ...env,
    });
    session.child = spawn(executable, args, { env: session.env, stdio: ['ignore', 'pipe', 'pipe'] });
    session.child.stdout.on('data', (d) => { session.output += d; });
    session.child.stderr.on('data', (d) => { session.output += d; });
    session.exit = exited(session.child);
    // A start on a machine busy with other builds and browsers can take many seconds.
    await waitFor('the remote debugging endpoint', async () => (await fetch(`http://127.0.0.1:${session.debugPort}/json/version`)).ok, { timeout: 60000 });
    return session;
  }

  // The windows' pages. The spare page the host keeps for the next window (on an empty document) belongs to
  // none; warmPages() lists it.
  async targets() {
    return (await this.#pageTargets()).filter((t) => t.url !== SPARE_PAGE_URL);
  }

  async warmPages() {
    return (await this.#pageTargets()).filter((t) => t.url === SPARE_PAGE_URL);
  }

  // The spare page once its empty document has loaded (a window takes it only then), or undefined.
  async readyWarmPage() {
    for (const target of await this.warmPages()) {
      const page = new PageSession(await CDP({ host: '127.0.0.1', port: this.debugPort, target: target.id }), target);
      try {
        if ((await page.evaluate('document.readyState')) === 'complete') return target;
      } finally {
        await page.close();
      }
    }
    return undefined;
  }

  async #pageTargets() {
    const response = await fetch(`http://127.0.0.1:${this.debugPort}/json/list`);
    return (await response.json()).filter((t) => t.type === 'page');
  }

  // Runs the executable again as the user would, same home and display, to its end: { code, stdout, stderr }.
  startAgain() {
    return run(this.executable, this.args, this.env);
  }

  // A CDP client attached to the page of the window with this label, once its bridge exists; `except` skips
  // pages already found (a second window group has its own "main").
  async page(label = 'main', { timeout = 30000, except = [] } = {}) {
    return waitFor(`the page of window "${label}"`, async () => {
      for (const target of await this.targets()) {
        if (except.some((page) => page.target.id === target.id)) continue;
        const client = await CDP({ host: '127.0.0.1', port: this.debugPort, target: target.id });
        const page = new PageSession(client, target);
        try {
          const found = await page.evaluate('window.__KIVORO__ && window.__KIVORO__.windowLabel');
          if (found === label && (await page.evaluate('document.readyState')) === 'complete') return page;
        } catch {}
        await client.close();
      }
      return null;
    }, { timeout, interval: 200 });
  }

  pid() {
    return this.child.pid;
  }

  async stop() {
    await stopProcess(this.child);
    if (this.ownHome) rmSync(this.home, { recursive: true, force: true });
  }
}

export class PageSession {
  constructor(client, target) {
    this.client = client;
    this.target = target;
  }

  // Evaluates an expression (awaiting a promise) and returns its value; a thrown error or rejection throws here
  // with the rejection's text.
  async evaluate(expression) {
    const { result, exceptionDetails } = await this.client.Runtime.evaluate({ expression, awaitPromise: true, returnByValue: true, userGesture: true });
    if (exceptionDetails) {
      const reason = exceptionDetails.exception?.value ?? exceptionDetails.exception?.description ?? exceptionDetails.text;
      const error = new Error(String(reason));
      error.rejection = exceptionDetails.exception?.value;
      throw error;
    }
    return result.value;
  }

  // Rejections become {rejected: text} so a test can assert the text of a refused call.
  async settle(expression) {
    return this.evaluate(`(async () => { try { return { value: await (${expression}) }; } catch (e) { return { rejected: e } } })()`);
  }

  async mouse(type, x, y, { button = 'left', clickCount = 1, modifiers = 0 } = {}) {
    await this.client.Input.dispatchMouseEvent({ type, x, y, button, clickCount, modifiers });
  }

  async click(x, y, options = {}) {
    await this.mouse('mousePressed', x, y, options);
    await this.mouse('mouseReleased', x, y, options);
  }

  async close() {
    await this.client.close();
  }
}

// A stand-in for xdg-open on PATH that records each URL it is given.
export function fakeSystemHandler(folder) {
  mkdirSync(folder, { recursive: true });
  const log = join(folder, 'opened.log');
  const script = join(folder, 'xdg-open');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(script, 0o755);
  return { path: folder, log };
}

// A private session bus; stop() ends it.
export async function startSessionBus() {
  const child = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'inherit'] });
  let text = '';
  child.stdout.on('data', (d) => { text += d; });
  const address = await waitFor('the session bus address', () => text.includes('\n') && text.trim());
  return { address, stop: () => stopProcess(child) };
}

// A freedesktop notification service on the given bus, reporting the given capabilities; `received` collects
// what it was asked to show.
export async function startNotificationService(busAddress, { capabilities = ['body'] } = {}) {
  const executable = join(buildDir, 'tests/host/kivoro-test-notification-service');
  const child = spawn(executable, capabilities, { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: busAddress }, stdio: ['ignore', 'pipe', 'inherit'] });
  const received = [];
  let ready = false;
  let buffer = '';
  child.stdout.on('data', (d) => {
    buffer += d;
    let newline;
    while ((newline = buffer.indexOf('\n')) >= 0) {
      const line = buffer.slice(0, newline);
      buffer = buffer.slice(newline + 1);
      if (line === 'ready') ready = true;
      else if (line) received.push(JSON.parse(line));
    }
  });
  await waitFor('the notification service', () => ready);
  return { received, stop: () => stopProcess(child) };
}

// Every process below `pid` (the engine's helpers of a host, with their own children), from /proc.
export function descendantsOf(pid) {
  const children = new Map();
  for (const name of readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      // The parent is the second field after the command name, which may itself hold spaces and parentheses.
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(name)]);
    } catch {}
  }
  const found = [];
  for (let queue = [pid]; queue.length > 0; ) {
    for (const child of children.get(queue.shift()) ?? []) {
      found.push(child);
      queue.push(child);
    }
  }
  return found;
}

export function isRunning(pid) {
  try {
    return !readFileSync(`/proc/${pid}/stat`, 'utf8').slice(-64).match(/\) Z /);
  } catch {
    return false;
  }
}

// What each open descriptor of a process points to, by number: a path, "socket:[inode]", "pipe:[inode]"…
export function openDescriptors(pid) {
  const descriptors = {};
  for (const fd of readdirSync(`/proc/${pid}/fd`)) {
    try {
      descriptors[fd] = readlinkSync(`/proc/${pid}/fd/${fd}`);
    } catch {}
  }
  return descriptors;
}

// Answers a dialog of the host as a user at the keyboard would: focuses the window of that title and presses
// the key (xdotool key names: Return, Escape). `beforeAnswer` runs once the dialog is up.
export async function answerDialog(display, title, key, { beforeAnswer } = {}) {
  const env = display.env();
  const window = await waitFor(`the dialog "${title}"`, async () => {
    const found = await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], env);
    return found.code === 0 && found.stdout.trim().split('\n').pop();
  });
  await beforeAnswer?.();
  const focused = await run('xdotool', ['windowfocus', '--sync', window], env);
  if (focused.code !== 0) throw new Error(`could not focus the dialog "${title}": ${focused.stderr}`);
  const pressed = await run('xdotool', ['key', '--clearmodifiers', key], env);
  if (pressed.code !== 0) throw new Error(`could not press ${key} in the dialog "${title}": ${pressed.stderr}`);
}

export { root as repositoryRoot, stopProcess };
