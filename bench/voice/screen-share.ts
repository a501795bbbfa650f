// Screen share start → first decoded frame on the stage of each of 2 viewers, in Chromium on the
// local backend (fake 1280 × 720 screen): p50 over a few rounds of start and stop (target ≤ 1 s).
// Run: npx vite-node bench/voice/screen-share.ts
import type { Page } from 'playwright-core';
import { createUsers, openSignedIn, type TestUser } from '../../tests/e2e/harness/users';
import { joinVoice, room, seedVoiceCommunity, stage, stageFrame } from '../../tests/e2e/voice/support';
import { fmt, percentile, withBenchWorld, type BenchWorld } from '../lib/bench-world';

const ROUNDS = 7;
const WAIT_MS = 60_000;

/** Clicks the share button in the page and returns when (epoch ms). */
function pressShare(): number {
  const button = document.querySelector<HTMLButtonElement>('section[aria-label="Sala de voz"] button[aria-label="Compartilhar a tela"]')!;
  const at = performance.timeOrigin + performance.now();
  button.click();
  return at;
}

async function measure({ env, browser }: BenchWorld): Promise<void> {
  const users = await createUsers(env, 'Bench Tela 0', 'Bench Tela 1', 'Bench Tela 2');
  const [owner, ...others] = users as [TestUser, ...TestUser[]];
  const community = await seedVoiceCommunity(owner, others, `Bench tela ${Date.now()}`);
  const pages: Page[] = [];
  for (const user of users) {
    const { page } = await openSignedIn(browser, env, user);
    page.setDefaultTimeout(WAIT_MS);
    await joinVoice(page, community.name, community.voiceChannel);
    pages.push(page);
  }
  for (const page of pages) await room(page).getByRole('listitem').nth(2).waitFor();
  const [sharer, ...viewers] = pages as [Page, Page, Page];
  const delays: number[][] = viewers.map(() => []);
  for (let round = 0; round < ROUNDS; round++) {
    const frames = viewers.map((viewer) => viewer.evaluate(stageFrame, WAIT_MS));
    const pressed = await sharer.evaluate(pressShare);
    const seen = await Promise.all(frames);
    seen.forEach((frame, i) => delays[i]!.push(frame.at - pressed));
    await room(sharer).getByRole('button', { name: 'Parar de compartilhar a tela' }).click();
    for (const viewer of viewers) await stage(viewer).waitFor({ state: 'detached' });
  }
  delays.forEach((times, i) =>
    console.log(`share start → first decoded frame, viewer ${i + 1}: p50 ${fmt(percentile(times, 50))}, max ${fmt(Math.max(...times))} (target ≤ 1000 ms)`),
  );
  console.log(`share start → first decoded frame, both viewers: p50 ${fmt(percentile(delays.flat(), 50))} over ${ROUNDS} rounds`);
}

await withBenchWorld(measure);
