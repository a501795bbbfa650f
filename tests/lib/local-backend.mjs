// The one way tests and benchmarks start kivoro-local-backend: a fresh data folder unless given one, and a port
// the backend binds itself (port 0) and reports in its ready line, so parallel files never race for a number.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const READY_LINE = /Kivoro local backend ready: url=(\S+) publishable_key=(\S+)/;
const PORT_TAKEN = /cannot listen on \S+: Address already in use/;
const START_TIMEOUT_MS = 120_000;
const STOP_GRACE_MS = 20_000;
// A restart asks for the port it had; another process may hold it for a moment after the old one let go.
const PORT_RETRIES = 50;
const PORT_RETRY_DELAY_MS = 200;

export function backendExecutable() {
  return process.env.KIVORO_BACKEND_BIN ?? join(resolve(ROOT, process.env.KIVORO_BUILD_DIR ?? 'out'), 'backend/local/kivoro-local-backend');
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

export class LocalBackend {
  /**
   * Starts a backend; resolves once it printed its ready line. Without dataDir it gets a temporary one that dispose() removes.
   * `args` are further options of the backend (`--refresh-reuse-seconds 2`), kept for restarts.
   */
  static async start({ dataDir, args = [] } = {}) {
    const backend = new LocalBackend(dataDir ?? mkdtempSync(join(tmpdir(), 'kivoro-backend-')), !dataDir, args);
    try {
      await backend.start();
    } catch (error) {
      await backend.dispose();
      throw error;
    }
    return backend;
  }

  #child = null;
  #exited = null;
  #output = '';
  #ownsDataDir;
  #args;

  constructor(dataDir, ownsDataDir, args = []) {
    // Suites make their many accounts from one client; the sign-up limit has a test of its own that sets it.
    this.#args = args.includes('--sign-ups-per-client') ? args : ['--sign-ups-per-client', '1000000', ...args];
    this.dataDir = dataDir;
    this.mailboxDir = join(dataDir, 'mailbox');
    this.port = 0;
    this.#ownsDataDir = ownsDataDir;
  }

  /** Starts the (stopped) backend again on its data folder and, after the first start, on the same port. */
  async start() {
    for (let attempt = 0; ; attempt++) {
      try {
        await this.#launch();
        break;
      } catch (error) {
        if (!(this.port && PORT_TAKEN.test(this.#output) && attempt < PORT_RETRIES)) throw error;
        await sleep(PORT_RETRY_DELAY_MS);
      }
    }
    this.jwtSecret = readFileSync(join(this.dataDir, 'jwt_secret'), 'utf8').trim();
  }

  async #launch() {
    const child = spawn(backendExecutable(), ['--data-dir', this.dataDir, '--port', String(this.port), ...this.#args], { stdio: ['ignore', 'pipe', 'pipe'] });
    this.#child = child;
    this.#output = '';
    this.#exited = new Promise((done) => child.once('exit', (code, signal) => done({ code, signal })));
    const collect = (chunk) => (this.#output += chunk);
    child.stdout.on('data', collect);
    child.stderr.on('data', collect);
    const ready = await new Promise((done, fail) => {
      const timer = setTimeout(() => fail(new Error(`local backend not ready after ${START_TIMEOUT_MS} ms:\n${this.#output}`)), START_TIMEOUT_MS);
      const check = () => {
        const match = READY_LINE.exec(this.#output);
        if (!match) return;
        clearTimeout(timer);
        done(match);
      };
      child.stdout.on('data', check);
      child.stderr.on('data', check);
      child.once('error', (error) => {
        clearTimeout(timer);
        fail(error);
      });
      this.#exited.then(({ code, signal }) => {
        clearTimeout(timer);
        fail(new Error(`local backend exited (${code ?? signal}) before it was ready:\n${this.#output}`));
      });
    }).catch(async (error) => {
      await this.stop();
      throw error;
    });
    this.url = ready[1];
    this.publishableKey = ready[2];
    this.port = Number(new URL(this.url).port);
  }

  /** Everything the running (or last) process printed. */
  output() {
    return this.#output;
  }

  kill(signal) {
    this.#child?.kill(signal);
  }

  /** SIGTERM, SIGKILL after a grace period; resolves with how it exited. Keeps the data folder. */
  async stop() {
    const child = this.#child;
    if (!child) return { code: null, signal: null };
    this.#child = null;
    // A process that never started (spawn error) has no id and will never exit.
    if (child.pid === undefined) return { code: null, signal: null };
    if (child.exitCode === null && child.signalCode === null) {
      const timer = setTimeout(() => child.kill('SIGKILL'), STOP_GRACE_MS);
      child.kill('SIGTERM');
      this.#exited.finally(() => clearTimeout(timer));
    }
    return await this.#exited;
  }

  async restart() {
    await this.stop();
    await this.start();
  }

  /** Stops it and removes the data folder it made itself. */
  async dispose() {
    await this.stop();
    if (this.#ownsDataDir) rmSync(this.dataDir, { recursive: true, force: true });
  }

  /** Runs SQL as the cluster's superuser over its Unix socket (seeding, or looking behind the API); returns the unaligned rows. */
  sql(statement) {
    return execFileSync('psql', ['-h', join(this.dataDir, 'pg'), '-U', 'postgres', '-d', 'postgres', '-v', 'ON_ERROR_STOP=1', '-At', '-c', statement], {
      encoding: 'utf8',
    }).trim();
  }
}
