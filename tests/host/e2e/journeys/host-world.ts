// A real host under Xvfb whose compiled-in pages reach this test file's own local backend: the pages address the
// settings' backend URL, and a proxy in front of the engine sends that address to the test's backend, so no
// fixed port is ever taken.
import { readFileSync } from 'node:fs';
import { Display, HostSession, fakeSystemHandler } from '../../harness/host-harness.mjs';
import { LocalBackend } from '../../../lib/local-backend.mjs';
import type { E2eEnvironment } from '../../../e2e/harness/global-setup';
import { REPO_ROOT } from '../../../e2e/harness/paths';
import { sessionStorageKey, type TestUser } from '../../../e2e/harness/users';
import { InHostPage } from './in-host-page';
import { startLoopbackProxy, type LoopbackProxy } from './loopback-proxy';

/** The backend address compiled into the pages. */
export const COMPILED_IN_BACKEND = new URL(JSON.parse(readFileSync(`${REPO_ROOT}/settings.json`, 'utf8')).backendUrl as string);

export interface HostWorld {
  host: HostSession;
  display: Display;
  backend: LocalBackend;
  /** For seeding through Node clients (createUser and friends); they talk to the backend directly. */
  env: E2eEnvironment;
  /** The file where the stand-in system URL handler writes each address it was asked to open. */
  openedLog: string;
  /** The environment X11 tools need to reach the host's display. */
  displayEnv: NodeJS.ProcessEnv;
  /** Every request the host's pages made of the backend so far ("METHOD path"; "CONNECT" for sockets). */
  backendRequests: readonly string[];
  stop(): Promise<void>;
}

/** Another build of the host (the test host), with variables and arguments of its own; `windowManager`:
 * run openbox on the display, for window states only a window manager keeps (above, active window). */
export interface HostChoice {
  executable?: string;
  env?: Record<string, string>;
  args?: string[];
  windowManager?: boolean;
}

/** `chromiumFlags`: more engine switches (e.g. a sound file for the fake microphone). */
export async function startHostWorld(scratch: string, chromiumFlags: readonly string[] = [], choice: HostChoice = {}): Promise<HostWorld> {
  const display = await Display.start({ windowManager: choice.windowManager ?? false });
  let backend: LocalBackend | undefined;
  let proxy: LoopbackProxy | undefined;
  let host: HostSession | undefined;
  const stop = async () => {
    await host?.stop();
    await proxy?.stop();
    await backend?.dispose();
    await display.stop();
  };
  try {
    backend = await LocalBackend.start();
    proxy = await startLoopbackProxy(COMPILED_IN_BACKEND, new URL(backend.url));
    const handler = fakeSystemHandler(`${scratch}/bin`);
    // The harness is plain JavaScript; its options object is wider than what its defaults suggest.
    const startHost = HostSession.start as (options: object) => Promise<HostSession>;
    host = await startHost({
      display,
      executable: choice.executable,
      args: choice.args ?? [],
      env: {
        ...choice.env,
        PATH: `${handler.path}:${process.env.PATH}`,
        QTWEBENGINE_CHROMIUM_FLAGS: [`--use-fake-device-for-media-stream`, ...chromiumFlags, `--proxy-server=${proxy.url}`, '--proxy-bypass-list=<-loopback>'].join(' '),
      },
    });
    const env: E2eEnvironment = { appUrl: '', backendUrl: backend.url, publishableKey: backend.publishableKey, mailboxDir: backend.mailboxDir, pagesDir: '' };
    return { host, display, backend, env, openedLog: handler.log, displayEnv: display.env(), backendRequests: proxy.requests, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

/** The host's main page signed in as the user: the session goes where the pages' client reads it, then a reload. */
export async function signInHostPage(host: HostSession, user: TestUser): Promise<InHostPage> {
  const page = new InHostPage(await host.page('main'));
  const key = sessionStorageKey(COMPILED_IN_BACKEND.href);
  await page.evaluate(`localStorage.setItem(${JSON.stringify(key)}, ${JSON.stringify(JSON.stringify(user.session))})`);
  await page.evaluate('location.reload()');
  await page.waitFor('button', 'Configurações', 30_000);
  return page;
}
