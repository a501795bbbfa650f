// What the messaging end-to-end tests need around them: a local backend on a free port, the
// pages built against it and served, seeded users in a community, and signed-in pages.
import { spawn, execFile, type ChildProcess } from 'node:child_process';
import { createServer, type Server } from 'node:http';
import { createServer as createNetServer } from 'node:net';
import { mkdtempSync, readFileSync, rmSync, existsSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { createClient, type SupabaseClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';

const ROOT = resolve(import.meta.dirname, '../../..');
const BACKEND_BIN = process.env.KIVORO_LOCAL_BACKEND ?? join(ROOT, 'out/backend/local/kivoro-local-backend');
const SETTINGS = JSON.parse(readFileSync(join(ROOT, 'settings.json'), 'utf8')) as { publishableKey: string };
export const KEY = SETTINGS.publishableKey;
const CHROMIUM_ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run'];

export async function freePort(): Promise<number> {
  return new Promise((ok, fail) => {
    const s = createNetServer();
    s.once('error', fail);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address() as { port: number };
      s.close(() => ok(port));
    });
  });
}

/** The local backend process; stop() and start() keep its data folder and port. */
export class LocalBackend {
  private proc: ChildProcess | null = null;
  readonly url: string;

  private constructor(readonly dataDir: string, readonly port: number) {
    this.url = `http://127.0.0.1:${port}`;
  }

  static async create(): Promise<LocalBackend> {
    const backend = new LocalBackend(mkdtempSync(join(tmpdir(), 'kivoro-msg-backend-')), await freePort());
    await backend.start();
    return backend;
  }

  async start(): Promise<void> {
    const proc = spawn(BACKEND_BIN, ['--data-dir', join(this.dataDir, 'data'), '--port', String(this.port)], { stdio: ['ignore', 'pipe', 'pipe'] });
    this.proc = proc;
    let log = '';
    await new Promise<void>((ok, fail) => {
      const timer = setTimeout(() => fail(new Error(`backend not ready:\n${log}`)), 60_000);
      const onData = (chunk: Buffer) => {
        log += chunk.toString();
        if (log.includes('Kivoro local backend ready')) {
          clearTimeout(timer);
          ok();
        }
      };
      proc.stdout!.on('data', onData);
      proc.stderr!.on('data', onData);
      proc.once('exit', (code) => {
        clearTimeout(timer);
        fail(new Error(`backend exited (${code}):\n${log}`));
      });
    });
  }

  async stop(): Promise<void> {
    const proc = this.proc;
    this.proc = null;
    if (!proc || proc.exitCode !== null) return;
    await new Promise<void>((ok) => {
      proc.once('exit', () => ok());
      proc.kill('SIGTERM');
    });
  }

  async dispose(): Promise<void> {
    await this.stop();
    rmSync(this.dataDir, { recursive: true, force: true });
  }
}

const MIME: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

/** Builds the pages against `backendUrl` into a fresh folder and serves them (unknown paths → index.html). */
export async function servePages(backendUrl: string): Promise<{ url: string; close: () => Promise<void> }> {
  const out = mkdtempSync(join(tmpdir(), 'kivoro-msg-pages-'));
  await promisify(execFile)('npx', ['vite', 'build', '--logLevel', 'error'], {
    cwd: ROOT,
    env: { ...process.env, KIVORO_BACKEND_URL: backendUrl, KIVORO_PAGES_OUT: out },
    maxBuffer: 64 * 1024 * 1024,
  });
  const server: Server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    let file = join(out, path);
    if (!file.startsWith(out) || !existsSync(file) || statSync(file).isDirectory()) {
      const index = join(file, 'index.html');
      file = file.startsWith(out) && existsSync(index) ? index : join(out, 'index.html');
    }
    res.writeHead(200, { 'content-type': MIME[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  const port = await freePort();
  await new Promise<void>((ok) => server.listen(port, '127.0.0.1', ok));
  return {
    url: `http://127.0.0.1:${port}`,
    close: async () => {
      await new Promise<void>((ok) => server.close(() => ok()));
      rmSync(out, { recursive: true, force: true });
    },
  };
}

export interface User {
  id: string;
  name: string;
  client: SupabaseClient;
  session: unknown;
}

export function nodeClient(url: string): SupabaseClient {
  return createClient(url, KEY, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: WebSocket as never },
  });
}

export async function makeUser(url: string, name: string): Promise<User> {
  const client = nodeClient(url);
  const email = `${name.toLowerCase()}-${Math.random().toString(36).slice(2, 8)}@kivoro.test`;
  const { data, error } = await client.auth.signUp({ email, password: 'senha-forte-123', options: { data: { username: name } } });
  if (error || !data.session || !data.user) throw new Error(`sign-up ${name}: ${error?.message}`);
  const up = await client.from('profiles').upsert({ id: data.user.id, username: name }, { onConflict: 'id' });
  if (up.error) throw new Error(`profile ${name}: ${up.error.message}`);
  return { id: data.user.id, name, client, session: data.session };
}

export interface Community {
  id: string;
  name: string;
  channels: Record<string, string>;
}

/** The owner creates the community and its text channels; the others join by invite. */
export async function seedCommunity(owner: User, members: User[], name: string, channelNames: string[]): Promise<Community> {
  const server = await owner.client.from('servers').insert({ name, color: null, owner_id: owner.id }).select().single();
  if (server.error) throw new Error(`server: ${server.error.message}`);
  const id = (server.data as { id: string }).id;
  const own = await owner.client.from('server_members').insert({ server_id: id, profile_id: owner.id, role: 'admin' });
  if (own.error) throw new Error(`membership: ${own.error.message}`);
  const channels: Record<string, string> = {};
  for (const channel of channelNames) {
    const row = await owner.client.from('channels').insert({ server_id: id, name: channel, kind: 'text' }).select('id').single();
    if (row.error) throw new Error(`channel: ${row.error.message}`);
    channels[channel] = (row.data as { id: string }).id;
  }
  if (members.length) {
    const invite = await owner.client
      .from('invites')
      .insert({ server_id: id, created_by: owner.id, expires_at: new Date(Date.now() + 86_400_000).toISOString() })
      .select('code')
      .single();
    if (invite.error) throw new Error(`invite: ${invite.error.message}`);
    for (const m of members) {
      const joined = await m.client.rpc('redeem_invite', { _code: (invite.data as { code: string }).code });
      if (joined.error) throw new Error(`join ${m.name}: ${joined.error.message}`);
    }
  }
  return { id, name, channels };
}

export async function launchBrowser(): Promise<Browser> {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
}

export interface AppPage {
  page: Page;
  context: BrowserContext;
  /** Desktop notifications the page asked for. */
  notifications(): Promise<{ title: string; body: string }[]>;
  /** Whether the page believes its window has the keyboard focus. */
  setFocused(focused: boolean): Promise<void>;
}

/**
 * A signed-in page: the session is placed where the backend client keeps it, the page's
 * Notification facility records what it is asked to show (as the host's does), and the
 * window focus is under the test's control.
 */
export async function openApp(browser: Browser, pagesUrl: string, backendUrl: string, user: User): Promise<AppPage> {
  const context = await browser.newContext({ viewport: { width: 1200, height: 780 } });
  const storageKey = `sb-${new URL(backendUrl).hostname.split('.')[0]}-auth-token`;
  await context.addInitScript(
    ([key, session]) => {
      localStorage.setItem(key, session);
      const w = window as unknown as { __notes: unknown[]; __focused: boolean };
      w.__notes = [];
      w.__focused = true;
      document.hasFocus = () => w.__focused;
      class RecordingNotification {
        static permission = 'granted';
        static requestPermission = async () => 'granted';
        constructor(title: string, options?: { body?: string }) {
          w.__notes.push({ title, body: options?.body ?? '' });
        }
      }
      (window as unknown as { Notification: unknown }).Notification = RecordingNotification;
    },
    [storageKey, JSON.stringify(user.session)] as const,
  );
  const page = await context.newPage();
  await page.goto(pagesUrl);
  return {
    page,
    context,
    notifications: () => page.evaluate(() => (window as unknown as { __notes: { title: string; body: string }[] }).__notes),
    setFocused: (focused) => page.evaluate((f) => void ((window as unknown as { __focused: boolean }).__focused = f), focused),
  };
}

export async function openChannel(app: AppPage, community: string, channel: string): Promise<void> {
  const { page } = app;
  await page.getByRole('button', { name: community, exact: true }).click();
  await page.getByRole('button', { name: channel }).first().click();
  await page.getByPlaceholder(`Conversar em #${channel}`).waitFor();
}

export async function insertMessage(user: User, channelId: string, content: string, extra: Record<string, unknown> = {}): Promise<string> {
  const row = await user.client.from('messages').insert({ channel_id: channelId, author_id: user.id, content, ...extra }).select('id').single();
  if (row.error) throw new Error(`message: ${row.error.message}`);
  return (row.data as { id: string }).id;
}
