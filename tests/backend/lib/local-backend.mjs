// Starts a kivoro-local-backend on a free port with a fresh data folder, for tests.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

export const PUBLISHABLE_KEY = JSON.parse(
  (await import('node:fs')).readFileSync(join(root, 'settings.json'), 'utf8'),
).publishableKey;

export function backendBinary() {
  const candidates = [
    process.env.KIVORO_BACKEND_BIN,
    join(root, 'out/backend/local/kivoro-local-backend'),
  ].filter(Boolean);
  const found = candidates.find((path) => existsSync(path));
  if (!found) throw new Error(`kivoro-local-backend not built (looked in ${candidates.join(', ')})`);
  return found;
}

/**
 * Starts the backend and resolves once it prints its ready line; `args` are further options of the backend.
 * Returns { url, key, dataDir, mailbox, stop() }; stop() ends it (SIGTERM) and waits.
 */
export async function startBackend({ dataDir, keepData = false, timeoutMs = 60_000, args = [] } = {}) {
  const ownDir = !dataDir;
  const dir = dataDir ?? mkdtempSync(join(tmpdir(), 'kivoro-backend-'));
  const child = spawn(backendBinary(), ['--data-dir', dir, '--port', '0', ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const exited = new Promise((resolveExit) => child.once('exit', (code, signal) => resolveExit({ code, signal })));
  const url = await new Promise((resolveReady, rejectReady) => {
    const timer = setTimeout(() => rejectReady(new Error(`backend not ready in ${timeoutMs} ms:\n${output}`)), timeoutMs);
    const onData = (chunk) => {
      output += chunk;
      const match = output.match(/Kivoro local backend ready: url=(\S+) publishable_key=(\S+)/);
      if (match) {
        clearTimeout(timer);
        resolveReady(match[1]);
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    exited.then(({ code }) => {
      clearTimeout(timer);
      rejectReady(new Error(`backend exited (${code}) before ready:\n${output}`));
    });
  });
  return {
    url,
    key: PUBLISHABLE_KEY,
    dataDir: dir,
    mailbox: join(dir, 'mailbox'),
    output: () => output,
    kill: (signal) => child.kill(signal),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const result = await exited;
      if (ownDir && !keepData) rmSync(dir, { recursive: true, force: true });
      return result;
    },
  };
}
