// Message view figures on the local backend, in Chromium with the built pages:
//  1. send → shown on another user's page, p50/p99 over 200 messages (sent from the composer),
//     in a text channel and then, with the same two pages, in their direct conversation;
//  2. opening a channel: from the history response's last byte to 50 messages drawn;
//  3. after paging back to 5,000 messages: send → shown and the cost of one more older page (median of the last
//     few pages against the page at 50 listed, the channel opened again for each),
//     as ratios against the same figures with 50 messages, measured in the same run.
// Run: npx vite-node bench/messaging/message-view.ts
import type { Page } from 'playwright-core';
import type { TestUser } from '../../tests/e2e/harness';
import { makeFriends, openConversation } from '../../tests/e2e/direct/support';
import { openChannel, seedCommunity } from '../../tests/e2e/messaging/support';
import { fmt, percentile, withBenchWorld } from '../lib/bench-world';
import { profiled } from '../lib/cpu-profile';
import { createUsers } from '../../tests/e2e/harness/users';
import { signedInPage } from './bench-users';

// BENCH_SCALE below 1 shrinks the run for a quick check of the script itself.
const SCALE = Number(process.env.BENCH_SCALE ?? 1);
const LIVE_MESSAGES = Math.max(5, Math.round(200 * SCALE));
const OPEN_RUNS = 15;
const DEEP_HISTORY = Math.max(200, Math.round(5000 * SCALE / 50) * 50);
const DEEP_SAMPLES = 30;
/** Older pages timed on each side: the page at 50 listed (the channel opened again each time) and the last ones before 5,000. */
const PAGE_SAMPLES = 5;
const progress = (text: string) => console.error(`[${new Date().toISOString().slice(11, 19)}] ${text}`);

/** Records, in the viewer's page, the epoch time at which each message text first appears. */
async function watchArrivals(page: Page): Promise<void> {
  await page.evaluate(() => {
    const w = window as unknown as { __seen: Record<string, number> };
    w.__seen = {};
    new MutationObserver((records) => {
      const now = performance.timeOrigin + performance.now();
      for (const r of records)
        for (const node of r.addedNodes)
          if (node instanceof HTMLElement) {
            const text = node.querySelector?.('p')?.textContent ?? node.textContent ?? '';
            const key = /bench-\d+/.exec(text)?.[0];
            if (key && !(key in w.__seen)) w.__seen[key] = now;
          }
    }).observe(document.body, { childList: true, subtree: true });
  });
}

/** Sends from the composer; the send time is taken in the sender's page when Enter goes down. */
async function sendAndMeasure(sender: Page, viewer: Page, placeholder: string, key: string): Promise<number> {
  const box = sender.getByPlaceholder(placeholder, { exact: true });
  await box.fill(key);
  await box.evaluate((el: HTMLElement) => {
    const w = window as unknown as { __sentAt?: number };
    w.__sentAt = undefined;
    // Per element: switching layouts draws a new composer.
    if (el.dataset.stamping) return;
    el.dataset.stamping = 'yes';
    el.addEventListener('keydown', (e) => {
      if ((e as KeyboardEvent).key === 'Enter') w.__sentAt = performance.timeOrigin + performance.now();
    }, { capture: true });
  });
  await box.press('Enter');
  const sent = await sender.evaluate(() => (window as unknown as { __sentAt: number }).__sentAt);
  const seen = await viewer
    .waitForFunction((k) => (window as unknown as { __seen: Record<string, number> }).__seen[k], key, { polling: 5, timeout: 10_000 })
    .catch(async (error) => {
      const state = await viewer.evaluate(() => ({
        seen: (window as unknown as { __seen: unknown }).__seen,
        texts: [...document.querySelectorAll('[role=log] article')].map((a) => a.textContent),
        status: [...document.querySelectorAll('[role=status]')].map((a) => a.textContent),
      }));
      throw new Error(`${key} not seen: ${JSON.stringify(state)}`, { cause: error });
    });
  // The composer takes the next message only once this send is through (it clears on success).
  await box.evaluate((el: HTMLInputElement) => new Promise<void>((done) => {
    const check = () => (el.value === '' && !el.form?.getAttribute('aria-busy')?.startsWith('t') ? done() : requestAnimationFrame(check));
    check();
  }));
  return ((await seen.jsonValue()) as number) - sent;
}

/** `to`: the composer's placeholder, which names the channel or the friend. */
async function liveLatencies(sender: Page, viewer: Page, to: string, count: number, from: number): Promise<number[]> {
  const out: number[] = [];
  for (let i = 0; i < count; i++) out.push(await sendAndMeasure(sender, viewer, to, `bench-${from + i}`));
  return out;
}

const inChannel = (channel: string) => `Conversar em #${channel}`;

/**
 * Sets a probe going before an open: in the first frame that has `count` messages of the channel
 * whose composer says `placeholder`, it notes the time once that frame's rendering is done (a task
 * queued from the frame's callbacks runs after its style, layout and paint). The figure is read
 * later, so work the page puts off past that frame neither counts nor delays the reading.
 */
async function watchShown(page: Page, placeholder: string, count: number): Promise<void> {
  await page.evaluate(({ placeholder, count }) => {
    const w = window as unknown as { __shownAt?: number };
    w.__shownAt = undefined;
    const check = () => {
      const here = document.querySelector(`[placeholder="${CSS.escape(placeholder)}"]`) !== null;
      if (here && document.querySelectorAll('[role=log] article').length >= count) setTimeout(() => (w.__shownAt = performance.now()));
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  }, { placeholder, count });
}

/** From the end of the history response the list was drawn from to `count` messages drawn, for one open of `channel`. */
async function openCost(page: Page, community: string, channel: string, channelId: string, count: number): Promise<number> {
  await page.evaluate(() => performance.clearResourceTimings());
  await watchShown(page, inChannel(channel), count);
  await openChannel(page, community, channel);
  const shownAt = (await (await page.waitForFunction(() => (window as unknown as { __shownAt?: number }).__shownAt)).jsonValue()) as number;
  const responseEnd = await page.evaluate((channelId) => {
    const history = (performance.getEntriesByType('resource') as PerformanceResourceTiming[])
      .filter((e) => e.name.includes('/rest/v1/messages?') && e.name.includes(`channel_id=eq.${channelId}`) && !e.name.includes('created_at=lt.'))
      .sort((a, b) => a.startTime - b.startTime);
    const [first, catchUp] = history;
    // The page drops a page whose newer request (the catch-up after subscribing) had already
    // started when it came back: the list is then drawn from the catch-up.
    return catchUp && first && catchUp.startTime < first.responseEnd ? catchUp.responseEnd : (first?.responseEnd ?? NaN);
  }, channelId);
  return shownAt - responseEnd;
}

async function seedMessages(user: TestUser, channelId: string, count: number): Promise<void> {
  const batch = 100;
  for (let start = 0; start < count; start += batch) {
    const rows = Array.from({ length: Math.min(batch, count - start) }, (_, i) => ({
      channel_id: channelId,
      author_id: user.id,
      content: `histórico ${start + i} com **negrito**, \`código\` e https://kivoro.test/${start + i}`,
    }));
    // One row at a time keeps every created_at distinct and ordered.
    for (const row of rows) {
      const { error } = await user.client.from('messages').insert(row);
      if (error) throw new Error(error.message);
    }
  }
}

/** Messages in the list, rendered or not: a long list renders only those near the viewport. */
const listedNow = () => Number(document.querySelector('[role=log] article')?.getAttribute('aria-setsize') ?? 0);

/** Scrolls to the top until the list holds `target` messages; returns the cost of each page. */
async function pageBackTo(page: Page, target: number): Promise<number[]> {
  const costs: number[] = [];
  const log = page.getByRole('log');
  for (;;) {
    const before = await page.evaluate(listedNow);
    if (before >= target) return costs;
    const t0 = await page.evaluate(() => performance.now());
    await log.evaluate((el) => {
      el.scrollTop = 0;
      el.dispatchEvent(new Event('scroll'));
    });
    await page.waitForFunction(
      (n) => Number(document.querySelector('[role=log] article')?.getAttribute('aria-setsize') ?? 0) > n,
      before,
      { polling: 'raf' },
    );
    costs.push((await page.evaluate(() => performance.now())) - t0);
  }
}

/** Back at the newest message, where live inserts are seen. */
async function toNewest(page: Page): Promise<void> {
  await page.getByRole('log').evaluate((el) => {
    el.scrollTop = el.scrollHeight;
    el.dispatchEvent(new Event('scroll'));
  });
  await page.waitForFunction(() => {
    const el = document.querySelector('[role=log]')!;
    return el.scrollHeight - el.scrollTop - el.clientHeight <= 4;
  }, undefined, { polling: 'raf' });
}

/** JS heap in use and DOM nodes of the page, after a full collection. */
async function pageMemory(page: Page): Promise<{ heap: number; nodes: number }> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('Performance.enable');
  const { metrics } = await cdp.send('Performance.getMetrics');
  await cdp.detach();
  const metric = (name: string) => metrics.find((m) => m.name === name)?.value ?? NaN;
  return { heap: metric('JSHeapUsedSize'), nodes: metric('Nodes') };
}

async function main() {
  await withBenchWorld(async ({ env, browser }) => {
    const [ana, bia] = await createUsers(env, 'Ana', 'Bia');
    const community = await seedCommunity(ana!, [bia!], 'Bancada', ['ao-vivo', 'cinquenta', 'milhares']);
    await makeFriends(ana!, bia!);
    await seedMessages(ana!, community.channels.cinquenta!, 50);
    await seedMessages(ana!, community.channels.milhares!, DEEP_HISTORY);

    progress('seeded');
    const a = { page: await signedInPage(browser, env, ana!) };
    const b = { page: await signedInPage(browser, env, bia!) };
    await openChannel(a.page, 'Bancada', 'ao-vivo');
    await openChannel(b.page, 'Bancada', 'ao-vivo');
    await watchArrivals(b.page);

    progress('pages open');
    await liveLatencies(a.page, b.page, inChannel('ao-vivo'), 10, 0); // warm-up
    progress('warmed up');
    const live = await liveLatencies(a.page, b.page, inChannel('ao-vivo'), LIVE_MESSAGES, 10);
    console.log(`send → shown, ${LIVE_MESSAGES} messages: p50 ${fmt(percentile(live, 50))}, p99 ${fmt(percentile(live, 99))} (target p99 ≤ 100 ms)`);

    await openConversation(a.page, bia!.name);
    await openConversation(b.page, ana!.name);
    await liveLatencies(a.page, b.page, `Conversar com ${bia!.name}`, 10, 5000); // warm-up
    const direct = await liveLatencies(a.page, b.page, `Conversar com ${bia!.name}`, LIVE_MESSAGES, 5010);
    console.log(
      `direct message send → shown, ${LIVE_MESSAGES} messages: p50 ${fmt(percentile(direct, 50))}, p99 ${fmt(percentile(direct, 99))} ` +
        `(channel p99 ${fmt(percentile(live, 99))} in this run, ratio ${(percentile(direct, 99) / percentile(live, 99)).toFixed(2)}; target p99 ≤ 100 ms)`,
    );
    progress('direct messages measured');

    const opens: number[] = [];
    await profiled(b.page, 'channel-open', async () => {
      for (let i = 0; i < OPEN_RUNS; i++) {
        opens.push(await openCost(b.page, 'Bancada', 'cinquenta', community.channels.cinquenta!, 50));
        await openChannel(b.page, 'Bancada', 'ao-vivo');
      }
    });
    console.log(`open a channel, history response → 50 messages shown: p50 ${fmt(percentile(opens, 50))}, max ${fmt(Math.max(...opens))} (target ≤ 50 ms)`);

    // Baseline with 50 messages listed, then the same after paging back to 5,000.
    await openChannel(a.page, 'Bancada', 'milhares');
    await openChannel(b.page, 'Bancada', 'milhares');
    await b.page.waitForFunction(() => document.querySelectorAll('[role=log] article').length >= 50);
    const shallowMemory = await pageMemory(b.page);
    const pageCosts = await pageBackTo(b.page, 100);
    for (let i = 1; i < PAGE_SAMPLES; i++) {
      await openChannel(b.page, 'Bancada', 'ao-vivo');
      await openChannel(b.page, 'Bancada', 'milhares');
      await b.page.waitForFunction(() => document.querySelectorAll('[role=log] article').length >= 50);
      pageCosts.push(...(await pageBackTo(b.page, 100)));
    }
    await toNewest(b.page);
    const shallow = await liveLatencies(a.page, b.page, inChannel('milhares'), DEEP_SAMPLES, 1000);
    const deepPageCosts = await profiled(b.page, 'older-pages-to-5000', () => pageBackTo(b.page, DEEP_HISTORY));
    const deepMemory = await pageMemory(b.page);
    await toNewest(b.page);
    const deep = await liveLatencies(a.page, b.page, inChannel('milhares'), DEEP_SAMPLES, 2000);
    const firstPage = percentile(pageCosts, 50);
    const lastPage = percentile(deepPageCosts.slice(-PAGE_SAMPLES), 50);
    console.log(`after paging to ${DEEP_HISTORY} messages: send → shown p50 ${fmt(percentile(deep, 50))} vs ${fmt(percentile(shallow, 50))} with ~100 listed (ratio ${(percentile(deep, 50) / percentile(shallow, 50)).toFixed(2)}; target ≤ 1.2)`);
    console.log(`one older page at ${DEEP_HISTORY - PAGE_SAMPLES * 50}–${DEEP_HISTORY - 50} listed: p50 ${fmt(lastPage)} vs p50 ${fmt(firstPage)} at 50 listed over ${PAGE_SAMPLES} opens (ratio ${(lastPage / firstPage).toFixed(2)}; target ≤ 1.5)`);
    const mib = (bytes: number) => `${(bytes / 2 ** 20).toFixed(1)} MiB`;
    console.log(`page memory with ${DEEP_HISTORY} listed: JS heap ${mib(deepMemory.heap)} vs ${mib(shallowMemory.heap)} with 50 (ratio ${(deepMemory.heap / shallowMemory.heap).toFixed(2)}; aim ≤ 2), DOM nodes ${deepMemory.nodes} vs ${shallowMemory.nodes}`);
  });
}

await main();
