// Main screen figures on the local backend, in Chromium with the built pages:
//  1. switching community: from the tile click to its channel list and full member list painted,
//     p50 for a community of 200 members, 40 channels and 400 member tags, as a ratio against
//     a community of 3 members and 2 channels measured in the same run;
//  2. live member list: from another member's join request (redeem_invite) to the new row in
//     the owner's member panel, p50/p99.
// Run: npx vite-node bench/communities/main-screen.ts
import type { Page } from 'playwright-core';
import { createUser, createUsers, openSignedIn, type TestUser } from '../../tests/e2e/harness/users';
import { fmt, percentile, withBenchWorld } from '../lib/bench-world';
import { profiled } from '../lib/cpu-profile';

const BIG_MEMBERS = 200;
const BIG_CHANNELS = 40;
const BIG_TAGS = 10;
const SWITCHES = 30;
const LIVE_JOINS = 20;

async function community(owner: TestUser, name: string, channels: number): Promise<{ id: string; code: string }> {
  const { data: server, error } = await owner.client.from('servers').insert({ name, color: '#22D3EE', owner_id: owner.id }).select().single();
  if (error) throw new Error(error.message);
  await owner.client.from('server_members').insert({ server_id: server.id, profile_id: owner.id, role: 'admin' });
  const rows = Array.from({ length: channels }, (_, i) => ({ server_id: server.id, name: `canal-${i}`, kind: i % 4 === 3 ? 'voice' : 'text' }));
  for (const row of rows) await owner.client.from('channels').insert(row);
  const expires = new Date(Date.now() + 86_400_000).toISOString();
  const { data: invite } = await owner.client.from('invites').insert({ server_id: server.id, created_by: owner.id, expires_at: expires }).select('code').single();
  return { id: server.id, code: invite!.code };
}

async function join(user: TestUser, code: string): Promise<void> {
  const { error } = await user.client.rpc('redeem_invite', { _code: code });
  if (error) throw new Error(error.message);
}

/**
 * Clicks the tile inside the page and times, in the page, until the frame that holds the
 * community's channel list and member count has been painted (so the driver's own overhead is
 * not counted, and the style and layout of the new rows are).
 */
async function switchTo(page: Page, name: string, members: number, channels: number): Promise<number> {
  return page.evaluate(
    ({ name, members, channels }) =>
      new Promise<number>((done) => {
        const rail = document.querySelector('[aria-label="Servidores"]')!;
        const tile = [...rail.querySelectorAll('button')].find((b) => b.title === name)!;
        const shown = () =>
          document.querySelector('[aria-label="Membros do servidor"] h3')?.textContent === `MEMBROS — ${members}` &&
          document.querySelectorAll('[aria-label="Canais"] li > button').length === channels;
        const start = performance.now();
        tile.click();
        // A check runs in an animation frame callback, before that frame's style, layout and
        // paint; the task after it runs once they are done.
        const painted = () => setTimeout(() => done(performance.now() - start));
        const check = () => (shown() ? painted() : requestAnimationFrame(check));
        requestAnimationFrame(check);
      }),
    { name, members, channels },
  );
}

async function main() {
  await withBenchWorld(async ({ env, browser }) => {
    const owner = await createUser(env, 'Dona');
    const small = await community(owner, 'Pequeno', 2);
    const big = await community(owner, 'Grande', BIG_CHANNELS);
    const crowd: TestUser[] = [];
    while (crowd.length < BIG_MEMBERS - 1) crowd.push(...(await createUsers(env, ...Array.from({ length: 10 }, (_, i) => `Pessoa ${crowd.length + i}`))));
    crowd.length = BIG_MEMBERS - 1;
    for (const user of crowd) await join(user, big.code);
    for (const user of crowd.slice(0, 2)) await join(user, small.code);
    const tags = [];
    for (let i = 0; i < BIG_TAGS; i++) {
      const { data } = await owner.client.from('tags').insert({ server_id: big.id, name: `tag-${i}`, color: '#34D399' }).select('id').single();
      tags.push(data!.id as string);
    }
    for (const [i, user] of crowd.entries()) {
      for (const tag of [tags[i % BIG_TAGS]!, tags[(i + 3) % BIG_TAGS]!]) {
        await owner.client.from('member_tags').insert({ tag_id: tag, profile_id: user.id, server_id: big.id });
      }
    }

    const { page } = await openSignedIn(browser, env, owner);
    // The rail fills in after the main screen shows: wait for both tiles before timing switches.
    for (const name of ['Pequeno', 'Grande']) await page.locator(`[aria-label="Servidores"] button[title="${name}"]`).waitFor();
    const smallTimes: number[] = [];
    const bigTimes: number[] = [];
    await profiled(page, 'community-switch', async () => {
      for (let i = 0; i < SWITCHES; i++) {
        smallTimes.push(await switchTo(page, 'Pequeno', 3, 2));
        bigTimes.push(await switchTo(page, 'Grande', BIG_MEMBERS, BIG_CHANNELS));
      }
    });
    const smallP50 = percentile(smallTimes, 50);
    const bigP50 = percentile(bigTimes, 50);
    console.log(`switch to a community: small p50 ${fmt(smallP50)}, big p50 ${fmt(bigP50)} (${BIG_MEMBERS} members, ${BIG_CHANNELS} channels), ratio ${(bigP50 / smallP50).toFixed(2)}`);

    await switchTo(page, 'Pequeno', 3, 2);
    const joiners = await createUsers(env, ...Array.from({ length: LIVE_JOINS }, (_, i) => `Chegada ${i}`));
    const live: number[] = [];
    for (const [i, user] of joiners.entries()) {
      const shown = page.waitForFunction((count) => document.querySelector('[aria-label="Membros do servidor"] h3')?.textContent === `MEMBROS — ${count}`, 4 + i, { polling: 'raf', timeout: 60_000 });
      const start = performance.now();
      await join(user, small.code);
      await shown;
      live.push(performance.now() - start);
    }
    console.log(`live member list: join request → row shown p50 ${fmt(percentile(live, 50))}, p99 ${fmt(percentile(live, 99))} over ${LIVE_JOINS} joins`);
  });
}

await main();
