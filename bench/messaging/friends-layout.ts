// Friends layout figure on the local backend, in Chromium with the built pages: from the rail's
// "Amigos" tile to the friend rows in view drawn with their names, on a freshly loaded page (so the list is
// sorted with pt-BR collation during that render), p50 for a user with 500 friends and 50
// pending requests, as a ratio against a user with 5 friends measured in the same run.
// Run: npx vite-node bench/messaging/friends-layout.ts
import type { Page } from 'playwright-core';
import { createUsers, openSignedIn, type TestUser } from '../../tests/e2e/harness/users';
import type { E2eEnvironment } from '../../tests/e2e/harness/global-setup';
import { fmt, percentile, withBenchWorld } from '../lib/bench-world';

// BENCH_SCALE below 1 shrinks the run for a quick check of the script itself.
const SCALE = Number(process.env.BENCH_SCALE ?? 1);
const MANY_FRIENDS = Math.max(20, Math.round(500 * SCALE));
const PENDING = Math.max(5, Math.round(50 * SCALE));
const FEW_FRIENDS = 5;
const RENDERS = 10;
// Accented and mixed-case names, so the collation has real work to do.
const FIRST_NAMES = ['Álvaro', 'álvaro', 'Ana', 'Érica', 'Édson', 'Íris', 'Otávio', 'Úrsula', 'Çelik', 'Zoé', 'zeca', 'Bárbara'];
const progress = (text: string) => console.error(`[${new Date().toISOString().slice(11, 19)}] ${text}`);

async function crowd(env: E2eEnvironment, prefix: string, count: number): Promise<TestUser[]> {
  const users: TestUser[] = [];
  while (users.length < count) {
    const names = Array.from({ length: Math.min(10, count - users.length) }, (_, i) => `${FIRST_NAMES[(users.length + i) % FIRST_NAMES.length]} ${prefix}${users.length + i}`);
    users.push(...(await createUsers(env, ...names)));
  }
  return users;
}

/** Each of `from` asks `to`; with `accept`, `to` accepts them all at once. */
async function requests(from: TestUser[], to: TestUser, accept: boolean): Promise<void> {
  for (let i = 0; i < from.length; i += 20) {
    await Promise.all(
      from.slice(i, i + 20).map(async (user) => {
        const { error } = await user.client.from('friendships').insert({ requester_id: user.id, addressee_id: to.id, status: 'pending' });
        if (error) throw new Error(error.message);
      }),
    );
  }
  if (!accept) return;
  const { error } = await to.client.from('friendships').update({ status: 'accepted' }).eq('addressee_id', to.id).in('requester_id', from.map((u) => u.id));
  if (error) throw new Error(error.message);
}

/** Reloads, lets the friendships and profiles arrive, then times the layout's first render in the page. */
async function firstRender(page: Page, friends: number, pending: number): Promise<number> {
  await page.reload();
  await page.getByRole('button', { name: 'Configurações' }).first().waitFor();
  if (pending > 0) await page.getByLabel(`${pending} pedidos de amizade`).waitFor();
  await page.waitForLoadState('networkidle');
  return page.evaluate(
    (count) =>
      new Promise<number>((done) => {
        const tile = document.querySelector<HTMLButtonElement>('[aria-label="Servidores"] button[title="Amigos"]')!;
        const shown = () => {
          // Long lists draw only the rows near the viewport; each drawn row carries the whole count.
          const rows = document.querySelectorAll('[role=tabpanel] li[aria-setsize]');
          return rows.length > 0 && Number(rows[0]!.getAttribute('aria-setsize')) === count && ![...rows].some((row) => row.textContent?.includes('Carregando…'));
        };
        const start = performance.now();
        tile.click();
        const check = () => (shown() ? done(performance.now() - start) : requestAnimationFrame(check));
        check();
      }),
    friends,
  );
}

async function main() {
  await withBenchWorld(async ({ env, browser }) => {
    const [busy, quiet] = await createUsers(env, 'Muitos Amigos', 'Poucos Amigos');
    const friends = await crowd(env, 'amigo ', MANY_FRIENDS);
    const askers = await crowd(env, 'pedido ', PENDING);
    progress(`${MANY_FRIENDS + PENDING} users made`);
    await requests(friends, busy!, true);
    await requests(askers, busy!, false);
    await requests(friends.slice(0, FEW_FRIENDS), quiet!, true);
    progress('friendships seeded');

    const big = (await openSignedIn(browser, env, busy!)).page;
    const small = (await openSignedIn(browser, env, quiet!)).page;
    const bigTimes: number[] = [];
    const smallTimes: number[] = [];
    for (let i = 0; i < RENDERS; i++) {
      smallTimes.push(await firstRender(small, FEW_FRIENDS, 0));
      bigTimes.push(await firstRender(big, MANY_FRIENDS, PENDING));
    }
    const smallP50 = percentile(smallTimes, 50);
    const bigP50 = percentile(bigTimes, 50);
    console.log(
      `friends layout first render: ${MANY_FRIENDS} friends + ${PENDING} requests p50 ${fmt(bigP50)}, ${FEW_FRIENDS} friends p50 ${fmt(smallP50)}, ratio ${(bigP50 / smallP50).toFixed(2)}`,
    );
  });
}

await main();
