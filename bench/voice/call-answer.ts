// Direct call on the local backend, in Chromium with fake microphones playing a tone:
// "Atender" pressed → the first remote audio above the threshold (0.03) on each side (wall clock
// of the one browser both pages run in), p50 over several calls; target ≤ 500 ms for both sides.
// Run: npx vite-node bench/voice/call-answer.ts
import type { Page } from 'playwright-core';
import { createUsers, openSignedIn, type TestUser } from '../../tests/e2e/harness/users';
import { callButton, callPanel, conversationBetween, watchCallAudio } from '../../tests/e2e/voice/call-support';
import { makeFriends } from '../../tests/e2e/direct/support';
import { fmt, percentile, type BenchWorld } from '../lib/bench-world';
import { withToneBenchWorld } from './tone-world';

const ROUNDS = 7;
const THRESHOLD = 0.03;

const heardAt = (page: Page) => page.waitForFunction(() => (window as unknown as { __callHeardAt: number | null }).__callHeardAt, undefined, { timeout: 60_000 }).then((h) => h.jsonValue() as Promise<number>);

async function oneCall(caller: Page, callee: Page, calleeName: string, callerName: string): Promise<{ caller: number; callee: number }> {
  await callButton(caller, calleeName).click();
  const answer = callPanel(callee).getByRole('button', { name: 'Atender' });
  await answer.waitFor();
  await caller.evaluate(watchCallAudio, THRESHOLD);
  await callee.evaluate(watchCallAudio, THRESHOLD);
  const pressedAt = await answer.evaluate((button: HTMLElement) => {
    button.click();
    return Date.now();
  });
  const [callerHeard, calleeHeard] = await Promise.all([heardAt(caller), heardAt(callee)]);
  await callPanel(caller).getByRole('button', { name: 'Encerrar chamada' }).click();
  await callButton(callee, callerName).waitFor();
  await callButton(caller, calleeName).waitFor();
  return { caller: callerHeard - pressedAt, callee: calleeHeard - pressedAt };
}

async function measure({ env, browser }: BenchWorld): Promise<void> {
  const users = (await createUsers(env, 'Bench Chamada A', 'Bench Chamada B')) as [TestUser, TestUser];
  await makeFriends(users[0], users[1]);
  const pages: Page[] = [];
  for (const user of users) {
    const { page } = await openSignedIn(browser, env, user);
    page.setDefaultTimeout(60_000);
    pages.push(page);
  }
  const [a, b] = pages as [Page, Page];
  await conversationBetween([a, b], users);
  const callers: number[] = [];
  const callees: number[] = [];
  const both: number[] = [];
  for (let i = 0; i < ROUNDS; i++) {
    const round = await oneCall(a, b, users[1].name, users[0].name);
    callers.push(round.caller);
    callees.push(round.callee);
    both.push(Math.max(round.caller, round.callee));
  }
  console.log(
    `"Atender" → first remote audio heard on both sides, ${ROUNDS} calls: p50 ${fmt(percentile(both, 50))}, max ${fmt(Math.max(...both))} (target ≤ 500 ms);` +
      ` caller p50 ${fmt(percentile(callers, 50))}, callee p50 ${fmt(percentile(callees, 50))}`,
  );
}

await withToneBenchWorld(measure);
