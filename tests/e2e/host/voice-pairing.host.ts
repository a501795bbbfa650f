// The pairing users will have: the host's older engine and a current Chromium in one voice channel.
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { Display, HostSession, waitFor } from '../../host/harness/host-harness.mjs';
import { launchBrowser } from '../harness/browser';
import type { E2eEnvironment } from '../harness/global-setup';
import { startLocalBackend, type LocalBackend } from '../harness/local-backend';
import { buildPages } from '../harness/pages';
import { REPO_ROOT } from '../harness/paths';
import { serveStatic } from '../harness/static-server';
import { createUsers, openSignedIn, sessionStorageKey } from '../harness/users';
import { fakeMicrophoneArgs, joinVoice, probeRemoteAudio, remoteAudio, seedVoiceCommunity, writeToneFile } from '../voice/support';
import { InHostPage } from './in-host-page';
import { startLoopbackProxy, type LoopbackProxy } from './loopback-proxy';

const REMOTE_SPEAKING_THRESHOLD = 0.03;

let display: Display | undefined;
let backend: LocalBackend | undefined;
let proxy: LoopbackProxy | undefined;
let host: HostSession | undefined;
let browser: Browser | undefined;
let pages: { url: string; stop(): Promise<void> } | undefined;
let folder = '';
let pagesDir = '';
let compiledIn: URL;

beforeAll(async () => {
  folder = await mkdtemp(join(tmpdir(), 'kivoro-host-voice-'));
  const tone = await writeToneFile(folder);
  display = await Display.start();
  backend = await startLocalBackend();
  // The compiled-in pages address the settings' backend (relay credentials included); the proxy sends it here.
  compiledIn = new URL(JSON.parse(await readFile(`${REPO_ROOT}/settings.json`, 'utf8')).backendUrl as string);
  proxy = await startLoopbackProxy(compiledIn, new URL(backend.url));
  const startHost = HostSession.start as (options: object) => Promise<HostSession>;
  host = await startHost({
    display,
    env: {
      QTWEBENGINE_CHROMIUM_FLAGS: `--use-fake-device-for-media-stream ${fakeMicrophoneArgs(tone).join(' ')} --proxy-server=${proxy.url} --proxy-bypass-list=<-loopback>`,
    },
  });
  pagesDir = await buildPages(backend.url);
  pages = await serveStatic(pagesDir);
  browser = await launchBrowser(fakeMicrophoneArgs(tone));
});

afterAll(async () => {
  await browser?.close();
  await pages?.stop();
  await host?.stop();
  await proxy?.stop();
  await backend?.stop();
  await display?.stop();
  if (pagesDir) await rm(pagesDir, { recursive: true, force: true });
  if (folder) await rm(folder, { recursive: true, force: true });
});

it("the host's page and a Chromium page in one voice channel hear each other", async () => {
  const env: E2eEnvironment = { appUrl: pages!.url, backendUrl: backend!.url, publishableKey: backend!.publishableKey, mailboxDir: backend!.mailboxDir, pagesDir };
  const [hana, bruno] = await createUsers(env, 'Hana Host', 'Bruno Chromium');
  const community = await seedVoiceCommunity(hana!, [bruno!], `Par ${Date.now()}`);

  const inHost = new InHostPage(await host!.page('main'));
  await inHost.evaluate(`localStorage.setItem(${JSON.stringify(sessionStorageKey(compiledIn.href))}, ${JSON.stringify(JSON.stringify(hana!.session))}); location.reload()`);
  await inHost.waitFor('button', community.name, 30_000);
  await inHost.press('button', community.name);
  await inHost.press('button', community.voiceChannel);
  await inHost.press('button', 'Entrar na chamada');
  await waitFor('the host page connected', () => inHost.evaluate<boolean>(`document.body.innerText.includes('Voz conectada')`), { timeout: 30_000, interval: 200 });

  const { page } = await openSignedIn(browser!, env, bruno!);
  page.setDefaultTimeout(30_000);
  await joinVoice(page, community.name, community.voiceChannel);

  const heardInHost = () => inHost.evaluate<Record<string, { level: number }>>(`(${probeRemoteAudio.toString()})(1000)`);
  await waitFor('the host hears Chromium', async () => ((await heardInHost())[bruno!.id]?.level ?? 0) >= REMOTE_SPEAKING_THRESHOLD, { timeout: 30_000, interval: 500 });
  await expect.poll(async () => (await remoteAudio(page, 1000))[hana!.id]?.level ?? 0, { timeout: 30_000, interval: 500 }).toBeGreaterThanOrEqual(REMOTE_SPEAKING_THRESHOLD);
  expect(await inHost.evaluate('navigator.userAgent')).toMatch(/Chrome\/102\./);
});
