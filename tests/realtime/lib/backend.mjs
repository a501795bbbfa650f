// Starts a throwaway kivoro-local-backend (own port, own data folder) for one test file.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
const READY = /Kivoro local backend ready: url=(\S+) publishable_key=(\S+)/;

export function backendExecutable() {
  return process.env.KIVORO_BACKEND_BIN ?? join(ROOT, 'out/backend/local/kivoro-local-backend');
}

export async function freePort() {
  return await new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

export class LocalBackend {
  static async start({ dataDir, port } = {}) {
    const backend = new LocalBackend(dataDir ?? mkdtempSync(join(tmpdir(), 'kivoro-rt-')), port ?? (await freePort()), !dataDir);
    await backend.launch();
    return backend;
  }

  constructor(dataDir, port, ownsDataDir) {
    this.dataDir = dataDir;
    this.port = port;
    this.ownsDataDir = ownsDataDir;
  }

  async launch() {
    this.process = spawn(backendExecutable(), ['--data-dir', this.dataDir, '--port', String(this.port)], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.output = '';
    await new Promise((done, fail) => {
      const onData = (chunk) => {
        this.output += chunk;
        const ready = READY.exec(this.output);
        if (ready) {
          this.url = ready[1];
          this.publishableKey = ready[2];
          done();
        }
      };
      this.process.stdout.on('data', onData);
      this.process.stderr.on('data', (chunk) => (this.output += chunk));
      this.process.once('exit', (code) => fail(new Error(`backend exited (${code}) before ready:\n${this.output}`)));
    });
    this.jwtSecret = readFileSync(join(this.dataDir, 'jwt_secret'), 'utf8').trim();
  }

  async stop() {
    if (!this.process || this.process.exitCode !== null) return;
    const exited = new Promise((done) => this.process.once('exit', done));
    this.process.kill('SIGTERM');
    await exited;
  }

  async restart() {
    await this.stop();
    await this.launch();
  }

  async dispose() {
    await this.stop();
    if (this.ownsDataDir) rmSync(this.dataDir, { recursive: true, force: true });
  }

  // Seeding runs as the cluster's superuser over its Unix socket: what is under
  // test is what the realtime service makes of committed rows, not how they got there.
  sql(statement) {
    return execFileSync('psql', ['-h', join(this.dataDir, 'pg'), '-U', 'postgres', '-d', 'postgres', '-v', 'ON_ERROR_STOP=1', '-At', '-c', statement], {
      encoding: 'utf8',
    }).trim();
  }
}
