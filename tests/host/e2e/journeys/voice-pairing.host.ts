// The pairing users will have: the host's older engine and a current Chromium in one voice channel.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { waitFor } from '../../harness/host-harness.mjs';
import { launchBrowser } from '../../../e2e/harness/browser';
import { buildPages } from '../../../e2e/harness/pages';
import { serveStatic } from '../../../e2e/harness/static-server';
import { createUsers, openSignedIn } from '../../../e2e/harness/users';
import { fakeMicrophoneArgs, joinVoice, probeRemoteAudio, remoteAudio, seedVoiceCommunity, writeToneFile } from '../../../e2e/voice/support';
import { signInHostPage, startHostWorld, type HostWorld } from './host-world';

const REMOTE_SPEAKING_THRESHOLD = 0.03;

let scratch = '';
let world: HostWorld | undefined;
let browser: Browser | undefined;
let pages: { url: string; stop(): Promise<void> } | undefined;
let pagesDir = '';

beforeAll(async () => {
  scratch = await mkdtemp(join(tmpdir(), 'kivoro-host-voice-'));
  const microphone = fakeMicrophoneArgs(await writeToneFile(scratch));
  world = await startHostWorld(scratch, microphone);
  pagesDir = await buildPages(world.backend.url);
  pages = await serveStatic(pagesDir);
  browser = await launchBrowser(microphone);
});

afterAll(async () => {
  await browser?.close();
  await pages?.stop();
  await world?.stop();
  if (pagesDir) await rm(pagesDir, { recursive: true, force: true });
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

it("the host's page and a Chromium page in one voice channel hear each other", async () => {
  const env = { ...world!.env, appUrl: pages!.url, pagesDir };
  const [hana, bruno] = await createUsers(env, 'Hana Host', 'Bruno Chromium');
  const community = await seedVoiceCommunity(hana!, [bruno!], `Par ${Date.now()}`);

  const inHost = await signInHostPage(world!.host, hana!);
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

  // The host joining a channel where a Chromium member already talks: the order a user meets most.
  await inHost.press('button', 'Sair da chamada');
  await inHost.press('button', 'Entrar na chamada');
  await waitFor('the host hears Chromium again', async () => ((await heardInHost())[bruno!.id]?.level ?? 0) >= REMOTE_SPEAKING_THRESHOLD, { timeout: 30_000, interval: 500 });
});
