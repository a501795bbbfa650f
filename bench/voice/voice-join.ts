// Voice rooms on the local backend: one real page (Chromium, fake microphone playing a tone) joins
// rooms of 2, 4, 6, 10 and 16 whose other members are simulated participants (see
// simulated-participant.ts), each signed in as its own user and sending the tone as Opus.
//  1. "Entrar na chamada" → the tone heard from every other participant, in the page (p50 of a
//     few joins; target: a 10-person room within 1 s);
//  2. in each room, over 10 s: the page's main-thread busy share (DevTools task time / wall time;
//     target ≤ 10 % with 10 people), the browser's renderer and whole-process CPU, and what the
//     page uploads per connection and in all (counted where the simulated participants receive it).
// The simulated people connect only to the page, not to each other, so the machine holds one
// page's mesh, not the room's; the page's side of the mesh is what these figures measure.
// Run: npx vite-node bench/voice/voice-join.ts
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { createUser, openSignedIn, type TestUser } from '../../tests/e2e/harness/users';
import { fakeMicrophoneArgs, openVoiceChannel, seedVoiceCommunity, writeToneFile } from '../../tests/e2e/voice/support';
import type { E2eEnvironment } from '../../tests/e2e/harness/global-setup';
import { readSettings } from '../../ui/backend/settings-file';
import { credentialUrl } from '../../ui/voice/relay-servers';
import { fmt, percentile, withBenchWorld, type BenchWorld } from '../lib/bench-world';
import { profiled } from '../lib/cpu-profile';
import { opusTonePackets } from './opus-tone';
import { pressJoinAndTimeHearing } from './hearing-probe';
import { SimulatedParticipant } from './simulated-participant';

// KIVORO_BENCH_VOICE_SIZES=10,16 runs only those rooms.
const SIZES = (process.env.KIVORO_BENCH_VOICE_SIZES ?? '2,4,6,10,16').split(',').map(Number);
const JOINS_PER_SIZE = 3;
const CPU_WINDOW_MS = 10_000;
const FRAME_MS = 20;

/** Clicks "Entrar na chamada" and times, in the page, until every one of `others` remote audio elements carried the tone. */
function timeToHearingAll(page: Page, others: number): Promise<number> {
  return page.evaluate(pressJoinAndTimeHearing, others);
}

async function leave(page: Page): Promise<void> {
  // Straight in the page: with many people speaking, the driver's locator checks can starve.
  await page.evaluate(() => document.querySelector<HTMLButtonElement>('[aria-label="Sala de voz"] button[aria-label="Sair da chamada"]')!.click());
  await page.waitForFunction(() => [...document.querySelectorAll('button')].some((b) => b.textContent?.trim() === 'Entrar na chamada'), null, { polling: 100 });
}

interface Load {
  mainThread: number;
  renderer: number;
  browser: number;
  simulated: number;
  uploadKbps: number;
}

/** CPU time per process type, in seconds, from the browser's own process list. */
async function processCpu(browser: Browser): Promise<Map<string, number>> {
  const cdp = await browser.newBrowserCDPSession();
  try {
    const { processInfo } = (await cdp.send('SystemInfo.getProcessInfo')) as { processInfo: { type: string; cpuTime: number }[] };
    const byType = new Map<string, number>();
    for (const p of processInfo) byType.set(p.type, (byType.get(p.type) ?? 0) + p.cpuTime);
    return byType;
  } finally {
    await cdp.detach();
  }
}

const total = (cpu: Map<string, number>) => [...cpu.values()].reduce((a, b) => a + b, 0);

async function measureLoad(page: Page, browser: Browser, simulated: SimulatedParticipant[]): Promise<Load> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const taskTime = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration')!.value;
  const bytes = () => simulated.reduce((sum, s) => sum + s.receivedBytes, 0);
  const [task0, cpu0, node0, bytes0, t0] = [await taskTime(), await processCpu(browser), process.cpuUsage(), bytes(), performance.now()];
  await page.waitForTimeout(CPU_WINDOW_MS);
  const [task1, cpu1, node1, bytes1, t1] = [await taskTime(), await processCpu(browser), process.cpuUsage(node0), bytes(), performance.now()];
  await cdp.detach();
  const seconds = (t1 - t0) / 1000;
  return {
    mainThread: (task1 - task0) / seconds,
    renderer: ((cpu1.get('renderer') ?? 0) - (cpu0.get('renderer') ?? 0)) / seconds,
    browser: (total(cpu1) - total(cpu0)) / seconds,
    simulated: (node1.user + node1.system) / 1e6 / seconds,
    uploadKbps: ((bytes1 - bytes0) * 8) / 1000 / seconds,
  };
}

/** host:port of the local relay, from the credentials the pages ask for. */
async function localRelay(env: E2eEnvironment): Promise<string> {
  const relayHost = new URL(env.backendUrl).host;
  const response = await fetch(credentialUrl({ relayHost, relayApiKey: readSettings({}).relayApiKey }));
  const [server] = (await response.json()) as { urls: string[] }[];
  const address = /^turn:([^?]+)/.exec(server?.urls[0] ?? '')?.[1];
  if (!address) throw new Error(`no relay address in ${JSON.stringify(server)}`);
  return address;
}

const pct = (share: number) => `${(share * 100).toFixed(1)} %`;

async function measure({ env, browser }: BenchWorld, tonePackets: Buffer[]): Promise<void> {
  // One sign-up at a time: sixteen at once on a loaded machine can be refused.
  const users: TestUser[] = [];
  for (let i = 0; i < Math.max(...SIZES); i++) users.push(await createUser(env, `Bench Voz ${i}`));
  const [owner, ...others] = users as [TestUser, ...TestUser[]];
  const community = await seedVoiceCommunity(owner, others, `Bench voz ${Date.now()}`);
  const { page } = await openSignedIn(browser, env, owner);
  page.setDefaultTimeout(60_000);
  await openVoiceChannel(page, community.name, community.voiceChannel);

  const stunServer = await localRelay(env);
  const simulated = others.map((user) => new SimulatedParticipant(user, { packets: tonePackets, connectsTo: (id) => id === owner.id, stunServer }));
  const pacer = setInterval(() => {
    for (const s of simulated) s.sendFrame();
  }, FRAME_MS);
  let inRoom = 0;
  try {
    const idle = await measureLoad(page, browser, []);
    console.log(`page idle on the join card: main thread ${pct(idle.mainThread)}, renderer ${pct(idle.renderer)}, browser ${pct(idle.browser)}`);
    for (const size of SIZES) {
      // size − 1 people are already in the channel when the page presses the button.
      while (inRoom < size - 1) await simulated[inRoom++]!.join(community.voiceChannelId);
      const times: number[] = [];
      for (let i = 0; i < JOINS_PER_SIZE; i++) {
        times.push(
          await timeToHearingAll(page, size - 1).catch((error: Error) => {
            throw new Error(`${error.message}; page ${owner.id.slice(0, 8)}\n${simulated.slice(0, inRoom).map((s) => s.describe()).join('\n')}`);
          }),
        );
        if (i < JOINS_PER_SIZE - 1) await leave(page);
      }
      await page.waitForTimeout(2000);
      const load = await profiled(page, `voice-call-${size}`, () => measureLoad(page, browser, simulated.slice(0, size - 1)));
      await leave(page);
      const target = size === 10 ? ' (target ≤ 1000 ms; main thread ≤ 10 %)' : '';
      console.log(
        `${size} people: join → all ${size - 1} heard p50 ${fmt(percentile(times, 50))}, max ${fmt(Math.max(...times))}; ` +
          `main thread ${pct(load.mainThread)} (÷ idle ${(load.mainThread / idle.mainThread).toFixed(2)}), renderer ${pct(load.renderer)}, ` +
          `browser ${pct(load.browser)}, simulated peers ${pct(load.simulated)}; page upload ${load.uploadKbps.toFixed(0)} kbit/s ` +
          `(${(load.uploadKbps / (size - 1)).toFixed(1)} per connection)${target}`,
      );
    }
  } finally {
    clearInterval(pacer);
    await Promise.all(simulated.slice(0, inRoom).map((s) => s.leave().catch(() => {})));
  }
}

const folder = await mkdtemp(join(tmpdir(), 'kivoro-bench-voice-'));
try {
  const toneFile = await writeToneFile(folder);
  const packets = await opusTonePackets(toneFile);
  await withBenchWorld((world) => measure(world, packets), fakeMicrophoneArgs(toneFile));
} finally {
  await rm(folder, { recursive: true, force: true });
}
