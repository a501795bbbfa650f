// Voice in the real host against Chromium: "Entrar na chamada" in the host's page, with one Chromium peer
// already in the channel → first remote audio above the speaking threshold, measured in the joining page;
// p50 and p95 of several joins, and the first join alone (the host's first sound since it started). Baseline
// in the same run, world and channel: the same join from a Chromium page against the same peer. The two kinds
// of join alternate, so both meet the same machine load. A join that hears nothing is printed as it happens.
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

/** The joins of one kind: heard times in order, and how many heard nothing. */
class Joins {
  readonly times: number[] = [];
  first: number | null = null;
  missed = 0;
  constructor(readonly name: string) {}

  get count(): number {
    return this.times.length + this.missed;
  }

  add(ms: number): void {
    if (this.count === 0) this.first = ms;
    this.times.push(ms);
  }

  miss(): void {
    this.missed += 1;
  }

  p(rank: number): number {
    return percentile(this.times, rank);
  }

  summary(): string {
    const heard = this.times.length > 0 ? `p50 ${fmt(this.p(50))}, p95 ${fmt(this.p(95))}, max ${fmt(Math.max(...this.times))}` : 'no join heard anything';
    const first = this.first === null ? 'first join heard nothing' : `first join ${fmt(this.first)}`;
    return `${this.name}: ${heard}; ${first}` + (this.missed > 0 ? `; FAILED: ${this.missed} of ${this.count} joins heard nothing within 60 s` : '');
  }
}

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

  const kinds = { host: new Joins('host (Qt WebEngine 6.4)'), chromium: new Joins('Chromium (baseline)') };
  // A join that hears nothing within a minute gets a line of its own and counts as missed; the run goes on.
  const timeJoin = async (kind: keyof typeof kinds, heard: () => Promise<number>) => {
    const joins = kinds[kind];
    try {
      joins.add(await heard());
    } catch (error) {
      joins.miss();
      console.log(`  ${joins.name}, join ${joins.count}: heard nothing (${error instanceof Error ? error.message : String(error)})`);
    }
  };
  const leaveIfIn = `(() => { const b = document.querySelector('[aria-label="Sala de voz"] button[aria-label="Sair da chamada"]'); if (b) b.click(); })()`;
  const joinInHost = async (page: InHostPage) => {
    await timeJoin('host', () => page.evaluate<number>(`(${pressJoinAndTimeHearing.toString()})(1)`));
    await page.evaluate(leaveIfIn);
    await waitFor('the host page to leave', () => page.exists('button', 'Entrar na chamada'), { timeout: 30_000, interval: 50 });
  };
  const joinInChromium = async (page: Page) => {
    await timeJoin('chromium', () => page.evaluate(pressJoinAndTimeHearing, 1));
    await page.evaluate(leaveIfIn);
    await page.getByRole('button', { name: 'Entrar na chamada' }).waitFor();
  };
  for (let i = 0; i < JOINS; i++) {
    await joinInHost(inHost);
    await joinInChromium(inChromium);
  }
  console.log(`join → first remote audio heard, against a Chromium peer, ${JOINS} joins each (the first one is each page's first call):`);
  for (const joins of Object.values(kinds)) console.log(`  ${joins.summary()}`);
  const { host, chromium } = kinds;
  if (host.times.length > 0 && chromium.times.length > 0)
    console.log(`  host / Chromium: p50 ×${(host.p(50) / chromium.p(50)).toFixed(2)}, p95 ×${(host.p(95) / chromium.p(95)).toFixed(2)}`);
} finally {
  await browser?.close();
  await pages?.stop();
  await world?.stop();
  if (pagesDir) await rm(pagesDir, { recursive: true, force: true });
  await rm(scratch, { recursive: true, force: true });
}

