import { describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { createUsers, expectAccessible, inject, openSignedInPages, type TestUser } from '../harness';
import { callAudio, callButton, callPanel, conversationBetween, exchangeMessages, hangupCounter, recordCandidates, type HangupCounts } from './call-support';
import { rail } from '../communities/screens';
import { composer, makeFriends } from '../direct/support';
import { seedCommunity } from '../messaging/support';
import { useToneBrowser } from './tone-browser';

const env = inject('kivoro');
const REMOTE_AUDIO_THRESHOLD = 0.03;
// Calls ride on realtime and ICE; a busy machine can slow them past the default wait.
const LIVE_TIMEOUT_MS = 30_000;
const browser = useToneBrowser();

interface Pair {
  users: [TestUser, TestUser];
  pages: [Page, Page];
  contexts: BrowserContext[];
  hangups: HangupCounts[];
}

/**
 * Two new friends, signed in, their conversation open and live. Each page is loaded once more
 * with `prepare` (when given) running before its scripts and its socket's hangups counted.
 */
async function friendsInConversation(
  names: [string, string],
  { prepare = [], seed }: { prepare?: ((() => void) | null)[]; seed?: (users: [TestUser, TestUser]) => Promise<unknown> } = {},
): Promise<Pair> {
  const users = (await createUsers(env, ...names)) as [TestUser, TestUser];
  await makeFriends(users[0], users[1]);
  await seed?.(users);
  const opened = await openSignedInPages(browser(), env, users);
  const hangups: HangupCounts[] = [];
  for (const [i, { context, page }] of opened.entries()) {
    page.setDefaultTimeout(LIVE_TIMEOUT_MS);
    const script = prepare[i];
    if (script) await context.addInitScript(script);
    hangups.push(hangupCounter(page));
    await page.reload();
    await page.getByRole('button', { name: 'Configurações' }).first().waitFor();
  }
  const pages = opened.map((o) => o.page) as [Page, Page];
  await conversationBetween(pages, users);
  return { users, pages, contexts: opened.map((o) => o.context), hangups };
}

async function hears(page: Page, friendId: string) {
  await expect
    .poll(async () => (await callAudio(page))[friendId]?.level ?? 0, { timeout: LIVE_TIMEOUT_MS, interval: 500 })
    .toBeGreaterThanOrEqual(REMOTE_AUDIO_THRESHOLD);
}

const label = (page: Page, text: string) => callPanel(page).getByText(text, { exact: true }).waitFor();

describe('direct calls', () => {
  it('ring, answer, both hear each other; candidates sent while ringing are applied after answering', async () => {
    const { users, pages, contexts } = await friendsInConversation(['Chamada Ana', 'Chamada Beto'], { prepare: [recordCandidates, recordCandidates] });
    const [ana, beto] = users;
    const [a, b] = pages;

    await callButton(a, beto.name).click();
    await label(a, 'Chamando…');
    await a.getByRole('button', { name: 'Encerrar chamada' }).first().waitFor();
    await label(b, 'Chamada recebida');
    await expectAccessible(b, 'incoming direct call');
    // Every candidate of the caller is out while Beto still rings; a message after them arriving
    // shows the broadcasts before it have been delivered too.
    await a.waitForFunction(() => (window as unknown as { __gatheringDone: boolean }).__gatheringDone);
    const gathered = await a.evaluate(() => (window as unknown as { __gathered: string[] }).__gathered);
    expect(gathered.length).toBeGreaterThan(0);
    const marker = `ainda tocando ${Date.now()}`;
    await composer(a, beto.name).fill(marker);
    await composer(a, beto.name).press('Enter');
    await b.getByRole('log').getByText(marker).waitFor();
    expect(await b.evaluate(() => (window as unknown as { __applied: unknown[] }).__applied)).toEqual([]);

    await callPanel(b).getByRole('button', { name: 'Atender' }).click();
    await label(b, 'Em chamada');
    await label(a, 'Em chamada');
    const applied = await b.evaluate(() => (window as unknown as { __applied: { candidate: string; afterRemote: boolean }[] }).__applied);
    expect(applied.slice(0, gathered.length)).toEqual(gathered.map((candidate) => ({ candidate, afterRemote: true })));

    await hears(a, beto.id);
    await hears(b, ana.id);
    await expectAccessible(a, 'direct call in progress');

    // Mute silences Ana for Beto and nothing else changes.
    await callPanel(a).getByRole('button', { name: 'Desligar microfone' }).click();
    await expect.poll(async () => (await callAudio(b, 800))[ana.id]?.level ?? 1, { timeout: LIVE_TIMEOUT_MS }).toBeLessThan(REMOTE_AUDIO_THRESHOLD);
    await callPanel(a).getByRole('button', { name: 'Ligar microfone', pressed: true }).click();
    await hears(b, ana.id);

    // Clicking the open friend again reopens the conversation, which ends the call on both sides.
    await b.getByRole('tabpanel').getByRole('button', { name: ana.name }).click();
    await callButton(a, beto.name).waitFor();
    await callButton(b, ana.name).waitFor();
    await expect.poll(() => a.locator('audio[data-call-peer]').count()).toBe(0);
    for (const context of contexts) await context.close();
  }, 180_000);

  it('declining sends one hangup each way and leaves both idle', async () => {
    const { users, pages, contexts, hangups } = await friendsInConversation(['Recusa Caio', 'Recusa Dani']);
    const [caio, dani] = users;
    const [c, d] = pages;
    const [fromCaio, fromDani] = hangups as [HangupCounts, HangupCounts];

    await callButton(c, dani.name).click();
    await callPanel(d).getByRole('button', { name: 'Recusar' }).click();
    await callButton(d, caio.name).waitFor();
    await callButton(c, dani.name).waitFor();
    // Dani has Caio's answering hangup; she must not answer it again.
    await expect.poll(() => fromDani.received).toBe(1);
    await expect.poll(() => fromCaio.received).toBe(1);
    // A reply to the echo would go out at once; a message round trip gives it time to show.
    await exchangeMessages([c, d], [caio.name, dani.name]);
    expect([fromCaio.sent, fromDani.sent]).toEqual([1, 1]);
    for (const context of contexts) await context.close();
  }, 180_000);

  it("the callee's refused microphone leaves the caller calling; the note stays until the next offer; sign-out hangs up", async () => {
    const refuse = () => {
      navigator.mediaDevices.getUserMedia = () => Promise.reject(new DOMException('Permission denied', 'NotAllowedError'));
    };
    const community = `Sala da Eva ${Date.now()}`;
    const { users, pages, contexts, hangups } = await friendsInConversation(['Microfone Eva', 'Microfone Fabio'], {
      prepare: [null, refuse],
      seed: ([eva]) => seedCommunity(eva, [], community, []),
    });
    const [eva, fabio] = users;
    const [e, f] = pages;
    const fromEva = hangups[0]!;

    await callButton(e, fabio.name).click();
    await callPanel(f).getByRole('button', { name: 'Atender' }).click();
    await callButton(f, eva.name).waitFor();
    const note = f.getByRole('status').filter({ hasText: 'Não conseguimos acessar seu microfone.' });
    await note.waitFor();
    await expectAccessible(f, 'direct call failure note');
    await label(e, 'Chamando…');
    expect(fromEva.received).toBe(0);

    // Eva gives up and calls again: the second offer clears Fabio's note.
    await callPanel(e).getByRole('button', { name: 'Encerrar chamada' }).click();
    await callButton(e, fabio.name).click();
    await label(f, 'Chamada recebida');
    expect(await note.count()).toBe(0);

    // Showing a community keeps the call going; signing out from there ends it for Fabio.
    await rail(e).getByRole('button', { name: community, exact: true }).click();
    await e.getByRole('button', { name: 'Configurações' }).click();
    expect(fromEva.sent).toBe(1);
    await e.getByRole('dialog', { name: 'Configurações' }).getByRole('button', { name: 'Sair', exact: true }).click();
    await callButton(f, eva.name).waitFor();
    for (const context of contexts) await context.close();
  }, 180_000);
});
