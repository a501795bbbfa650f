// The local backend for one test run: a fresh data folder, a free port, stopped at the end.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BACKEND_BINARY } from './paths';
import { freePort, spawn, stopProcess } from './processes';

export interface LocalBackend {
  url: string;
  publishableKey: string;
  dataDir: string;
  mailboxDir: string;
  stop(): Promise<void>;
}

const READY_LINE = /Kivoro local backend ready: url=(\S+) publishable_key=(\S+)/;
const START_TIMEOUT_MS = 120_000;

export async function startLocalBackend(): Promise<LocalBackend> {
  const dataDir = await mkdtemp(join(tmpdir(), 'kivoro-e2e-backend-'));
  const port = await freePort();
  const child = spawn(BACKEND_BINARY, ['--data-dir', dataDir, '--port', String(port)], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let log = '';
  const stop = async () => {
    await stopProcess(child, 20_000);
    await rm(dataDir, { recursive: true, force: true });
  };
  try {
    const [url, publishableKey] = await new Promise<[string, string]>((ready, fail) => {
      const timer = setTimeout(() => fail(new Error(`local backend not ready after ${START_TIMEOUT_MS} ms:\n${log}`)), START_TIMEOUT_MS);
      const onData = (chunk: Buffer) => {
        log += chunk.toString();
        const match = READY_LINE.exec(log);
        if (match) {
          clearTimeout(timer);
          ready([match[1]!, match[2]!]);
        }
      };
      child.stdout.on('data', onData);
      child.stderr.on('data', onData);
      child.on('error', (error) => {
        clearTimeout(timer);
        fail(error);
      });
      child.on('exit', (code) => {
        clearTimeout(timer);
        fail(new Error(`local backend exited (${code}) before it was ready:\n${log}`));
      });
    });
    // Keep draining its output so that a full pipe never blocks it.
    child.stdout.resume();
    child.stderr.resume();
    return { url, publishableKey, dataDir, mailboxDir: join(dataDir, 'mailbox'), stop };
  } catch (error) {
    await stop();
    throw error;
  }
}
