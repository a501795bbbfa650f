// Voice figures on the local backend, in Chromium with fake microphones playing a tone:
//  1. "Entrar na chamada" → first remote audio above the speaking threshold (0.03), measured in the
//     joining page, with 2, 4 and 6 participants (p50 of a few joins each; target ≤ 1 s with 4);
//  2. main-thread CPU of one page in a 4-person call over 10 s (DevTools task time / wall time),
//     against the same page idle on the channel's join card, in the same run.
// Run: npx vite-node bench/voice/voice-join.ts
import type { Page } from 'playwright-core';
import { createUsers, openSignedIn, type TestUser } from '../../tests/e2e/harness/users';
import { joinVoice, openVoiceChannel, seedVoiceCommunity } from '../../tests/e2e/voice/support';
import { fmt, percentile, type BenchWorld } from '../lib/bench-world';
import { pressJoinAndTimeHearing } from './hearing-probe';
import { withToneBenchWorld } from './tone-world';

const SIZES = [2, 4, 6];
const JOINS_PER_SIZE = 3;
const CPU_WINDOW_MS = 10_000;

/** Clicks "Entrar na chamada" and times, in the page, until some remote audio element carries the tone. */
function timeToHearing(page: Page): Promise<number> {
  return page.evaluate(pressJoinAndTimeHearing);
}

async function leave(page: Page): Promise<void> {
  // A dispatched click: a page busy with five connections can miss the driver's stability checks.
  await page.getByRole('region', { name: 'Sala de voz' }).getByRole('button', { name: 'Sair da chamada' }).dispatchEvent('click');
  await page.getByRole('button', { name: 'Entrar na chamada' }).waitFor();
}

async function mainThreadBusy(page: Page): Promise<number> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const taskTime = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration')!.value;
  const before = await taskTime();
  await page.waitForTimeout(CPU_WINDOW_MS);
  const busy = (await taskTime()) - before;
  await cdp.detach();
  return busy / (CPU_WINDOW_MS / 1000);
}

async function measure({ env, browser }: BenchWorld): Promise<void> {
  const users = await createUsers(env, ...Array.from({ length: Math.max(...SIZES) }, (_, i) => `Bench Voz ${i}`));
  const [owner, ...others] = users as [TestUser, ...TestUser[]];
  const community = await seedVoiceCommunity(owner, others, `Bench voz ${Date.now()}`);
  const pages: Page[] = [];
  for (const user of users) {
    const { page } = await openSignedIn(browser, env, user);
    page.setDefaultTimeout(60_000);
    await openVoiceChannel(page, community.name, community.voiceChannel);
    pages.push(page);
  }
  const joiner = pages[0]!;
  let inCall = 0;
  let cpuAlone = 0;
  for (const size of SIZES) {
    // size − 1 people are already in the channel when the joiner presses the button.
    while (inCall < size - 1) await joinVoice(pages[1 + inCall++]!, community.name, community.voiceChannel);
    if (size === 4) cpuAlone = await mainThreadBusy(joiner);
    const times: number[] = [];
    for (let i = 0; i < JOINS_PER_SIZE; i++) {
      times.push(await timeToHearing(joiner));
      if (size === 4 && i === JOINS_PER_SIZE - 1) {
        await joiner.waitForTimeout(2000);
        const cpuCall = await mainThreadBusy(joiner);
        console.log(`main-thread busy share of one page in a 4-person call (DevTools task time per wall second): ${(cpuCall * 100).toFixed(1)} % (idle on the join card: ${(cpuAlone * 100).toFixed(1)} %)`);
      }
      await leave(joiner);
    }
    console.log(`join → first remote audio heard, ${size} participants: p50 ${fmt(percentile(times, 50))}, max ${fmt(Math.max(...times))}${size === 4 ? ' (target ≤ 1000 ms)' : ''}`);
  }
}

await withToneBenchWorld(measure);
