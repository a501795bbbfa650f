// Voice in the real host against Chromium: "Entrar na chamada" in the host's page, with one Chromium peer
// already in the channel → first remote audio above the speaking threshold, measured in the joining page;
// p50 and p95 of several joins. Baseline in the same run, world and channel: the same join from a Chromium
// page against the same peer. The two kinds of join alternate, so both meet the same machine load.
// Run: npx vite-node bench/voice/host-voice-join.ts
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { waitFor } from '../../tests/host/harness/host-harness.mjs';
import { launchBrowser } from '../../tests/e2e/harness/browser';
import { buildPages } from '../../tests/e2e/harness/pages';
import { serveStatic, type StaticServer } from '../../tests/e2e/harness/static-server';
import { createUsers, openSignedIn } from '../../tests/e2e/harness/users';
import { signInHostPage, startHostWorld, type HostWorld } from '../../tests/host/e2e/journeys/host-world';
import type { InHostPage } from '../../tests/host/e2e/journeys/in-host-page';
import { fakeMicrophoneArgs, joinVoice, openVoiceChannel, seedVoiceCommunity, writeToneFile } from '../../tests/e2e/voice/support';
import { fmt, percentile } from '../lib/bench-world';
import { pressJoinAndTimeHearing } from './hearing-probe';

const JOINS = Number(process.env.KIVORO_BENCH_RUNS ?? 12);
const LEAVE = `document.querySelector('[aria-label="Sala de voz"] button[aria-label="Sair da chamada"]').click()`;

const scratch = await mkdtemp(join(tmpdir(), 'kivoro-bench-host-voice-'));
let world: HostWorld | undefined;
let browser: Browser | undefined;
let pages: StaticServer | undefined;
let pagesDir = '';
try {
  const microphone = fakeMicrophoneArgs(await writeToneFile(scratch));
  world = await startHostWorld(scratch, microphone);
  pagesDir = await buildPages(world.backend.url);
  pages = await serveStatic(pagesDir);
  browser = await launchBrowser(microphone);
  const env = { ...world.env, appUrl: pages.url, pagesDir };
  const [hostUser, chromiumUser, peerUser] = await createUsers(env, 'Bench Host', 'Bench Chromium', 'Bench Par');
  const community = await seedVoiceCommunity(hostUser!, [chromiumUser!, peerUser!], `Bench host voz ${Date.now()}`);

  const peer = (await openSignedIn(browser, env, peerUser!)).page;
  peer.setDefaultTimeout(60_000);
  await joinVoice(peer, community.name, community.voiceChannel);

  const inHost = await signInHostPage(world.host, hostUser!);
  await inHost.press('button', community.name);
  await inHost.press('button', community.voiceChannel);
  await inHost.waitFor('button', 'Entrar na chamada');
  const inChromium: Page = (await openSignedIn(browser, env, chromiumUser!)).page;
  inChromium.setDefaultTimeout(60_000);
  await openVoiceChannel(inChromium, community.name, community.voiceChannel);

  const hostTimes: number[] = [];
  const chromiumTimes: number[] = [];
  // A join that hears nothing within a minute is counted and reported, not dropped, and does not end the run.
  const unheard = { host: 0, chromium: 0 };
  const joinInHost = async (page: InHostPage) => {
    await page.evaluate<number>(`(${pressJoinAndTimeHearing.toString()})(1)`).then((ms) => hostTimes.push(ms), () => (unheard.host += 1));
    await page.evaluate(LEAVE);
    await waitFor('the host page to leave', () => page.exists('button', 'Entrar na chamada'), { timeout: 30_000, interval: 50 });
  };
  const joinInChromium = async (page: Page) => {
    await page.evaluate(pressJoinAndTimeHearing, 1).then((ms) => chromiumTimes.push(ms), () => (unheard.chromium += 1));
    await page.evaluate(LEAVE);
    await page.getByRole('button', { name: 'Entrar na chamada' }).waitFor();
  };
  for (let i = 0; i < JOINS; i++) {
    await joinInHost(inHost);
    await joinInChromium(inChromium);
  }
  const line = (what: string, times: number[], missed: number) =>
    (times.length > 0 ? `${what}: p50 ${fmt(percentile(times, 50))}, p95 ${fmt(percentile(times, 95))}, max ${fmt(Math.max(...times))}` : `${what}: no join heard anything`) +
    (missed > 0 ? `; ${missed} of ${JOINS} joins heard nothing within 60 s` : '');
  console.log(`join → first remote audio heard, against a Chromium peer, ${JOINS} joins each:`);
  console.log(`  ${line('host (Qt WebEngine 6.4)', hostTimes, unheard.host)}`);
  console.log(`  ${line('Chromium (baseline)', chromiumTimes, unheard.chromium)}`);
  if (hostTimes.length > 0 && chromiumTimes.length > 0)
    console.log(`  host / Chromium: p50 ×${(percentile(hostTimes, 50) / percentile(chromiumTimes, 50)).toFixed(2)}, p95 ×${(percentile(hostTimes, 95) / percentile(chromiumTimes, 95)).toFixed(2)}`);
} finally {
  await browser?.close();
  await pages?.stop();
  await world?.stop();
  if (pagesDir) await rm(pagesDir, { recursive: true, force: true });
  await rm(scratch, { recursive: true, force: true });
}
