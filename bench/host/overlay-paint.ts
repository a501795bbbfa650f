// In the real host: "Entrar na chamada" → the overlay window's first frame that shows the call's record
// (the overlay page marks it on its performance timeline), and on the way the overlay page's navigation
// start. Each join waits until the host has its spare page for the next window, as joins seconds apart do.
// Baseline in the same run: the main window's own next frame after the same press. Target ≤ 300 ms.
// Run: npx vite-node bench/host/overlay-paint.ts
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { waitFor } from '../../tests/host/harness/host-harness.mjs';
import { createUser } from '../../tests/e2e/harness/users';
import { seedVoiceCommunity } from '../../tests/e2e/voice/support';
import { signInHostPage, startHostWorld } from '../../tests/host/e2e/journeys/host-world';
import { WindowPage } from '../../tests/host/e2e/journeys/window-page';
import { fmt, percentile } from '../lib/bench-world';

const RUNS = Number(process.env.KIVORO_BENCH_RUNS ?? 6);
const TARGET_MS = 300;
const FIRST_RECORD_PAINT_MARK = 'overlay-first-record-paint';
// How long a join waits for the host's spare page before going ahead without one.
const SPARE_WAIT_MS = 10_000;

// Runs in the main page: presses the join button and answers the press time and the page's next frame.
const PRESS_JOIN = `new Promise((resolve) => {
  const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Entrar na chamada');
  const pressed = performance.timeOrigin + performance.now();
  button.click();
  requestAnimationFrame(() => setTimeout(() => resolve([pressed, performance.timeOrigin + performance.now()])));
})`;

// Runs in the overlay page: its navigation start, document fetch start and end (the host's scheme handler
// answers between them), load event, first contentful paint and first record frame.
const OVERLAY_TIMES = `(() => {
  const at = (entry) => (entry ? performance.timeOrigin + entry.startTime : null);
  const mark = performance.getEntriesByName(${JSON.stringify(FIRST_RECORD_PAINT_MARK)})[0];
  const navigation = performance.getEntriesByType('navigation')[0];
  const contentful = performance.getEntriesByName('first-contentful-paint')[0];
  const origin = performance.timeOrigin;
  return mark ? [origin, origin + navigation.fetchStart, origin + navigation.responseEnd, origin + navigation.loadEventStart, at(contentful), at(mark)] : null;
})()`;

const scratch = await mkdtemp(join(tmpdir(), 'kivoro-bench-overlay-'));
const world = await startHostWorld(scratch);
try {
  const user = await createUser(world.env, 'Bench Overlay');
  const community = await seedVoiceCommunity(user, [], `Bench overlay ${Date.now()}`);
  const main = await signInHostPage(world.host, user);
  await main.press('button', community.name);
  await main.press('button', community.voiceChannel);
  await main.waitFor('button', 'Entrar na chamada');

  const overlayWindow = new WindowPage(world.host, 'overlay');
  const overlayStart: number[] = [];
  const overlayFetch: number[] = [];
  const overlayDocument: number[] = [];
  const overlayLoad: number[] = [];
  const overlayContentful: number[] = [];
  const overlayPaint: number[] = [];
  const mainPaint: number[] = [];
  let tookSpare = 0;
  for (let run = 0; run < RUNS; run++) {
    // Joins come seconds apart in use, by which time the host has its spare page ready for the next window.
    const spare = await waitFor('a spare page', () => world.host.readyWarmPage(), { timeout: SPARE_WAIT_MS, interval: 50 }).catch(() => undefined);
    const [pressed, mainFrame] = await main.evaluate<[number, number]>(PRESS_JOIN);
    const [navigation, fetchStart, responseEnd, loaded, contentful, painted] = await waitFor(
      'the overlay to paint its first record',
      async () => {
        const overlay = await overlayWindow.current();
        const times = ((await overlay?.evaluate(OVERLAY_TIMES).catch(() => null)) ?? null) as [number, number, number, number, number | null, number] | null;
        // An overlay page of the previous join that has not gone yet does not count.
        return times && times[0] > pressed ? times : null;
      },
      { timeout: 30_000, interval: 20 },
    );
    if (spare && (await overlayWindow.current())?.target.id === spare.id) tookSpare++;
    overlayStart.push(navigation - pressed);
    overlayFetch.push(fetchStart - pressed);
    overlayDocument.push(responseEnd - pressed);
    overlayLoad.push(loaded - pressed);
    overlayContentful.push(contentful === null ? NaN : contentful - pressed);
    overlayPaint.push(painted - pressed);
    mainPaint.push(mainFrame - pressed);
    await main.press('button', 'Sair da chamada');
    await waitFor('the overlay window closed', async () => (await main.evaluate<string[]>(`window.__KIVORO__.invoke('window.list')`)).length === 1, {
      timeout: 30_000,
      interval: 50,
    });
    await main.waitFor('button', 'Entrar na chamada');
  }

  await overlayWindow.close();
  const p50 = (values: number[]) => percentile(values, 50);
  console.log(`overlay: ${RUNS} joins in the host (p50, max); ${tookSpare} of them took the host's spare page`);
  for (const [label, values] of [
    ['overlay page navigation start ', overlayStart],
    ['overlay document fetch start   ', overlayFetch],
    ['overlay document received     ', overlayDocument],
    ['overlay page load event        ', overlayLoad],
    ['overlay first contentful paint ', overlayContentful],
  ] as const) {
    // A transparent page that paints nothing but the record may report no first contentful paint.
    const seen = values.filter(Number.isFinite);
    const missing = seen.length < values.length ? ` (reported in ${seen.length} of ${values.length})` : '';
    console.log(`  join → ${label} ${fmt(p50(seen))}  ${fmt(Math.max(...seen))}${missing}`);
  }
  console.log(`  join → overlay first record painted   ${fmt(p50(overlayPaint))}  ${fmt(Math.max(...overlayPaint))}  (target ≤ ${TARGET_MS} ms)`);
  console.log(`  baseline: join → main window's next frame  ${fmt(p50(mainPaint))}`);
  console.log(`  ratio overlay paint / main frame: ${(p50(overlayPaint) / Math.max(p50(mainPaint), 1)).toFixed(1)}×`);
} finally {
  await world.stop();
  await rm(scratch, { recursive: true, force: true });
}
