// With short access tokens the page's client refreshes every 30 to 60 s. After two refreshes,
// and once the feeds have joined their channels afresh, every live feed of the page still
// delivers, and the page logged no error.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { rm } from 'node:fs/promises';
import type { Page } from 'playwright-core';
import { createUsers, LocalBackend, nodeClient, openSignedInPages, useBrowser, type E2eEnvironment, type TestUser } from '../harness';
import { buildPages } from '../harness/pages';
import { serveStatic, type StaticServer } from '../harness/static-server';
import { memberRow, sidebar } from '../communities/screens';
import { makeFriends, message, openConversation, showFriends, say } from '../direct/support';
import { insertMessage, openChannel, seedCommunity } from '../messaging/support';
import { callButton, callPanel, exchangeMessages } from '../voice/call-support';
import { joinVoice } from '../voice/support';
import { watchRealtime } from './realtime-frames';

// The client refreshes on its 30 s tick once less than 90 s are left, and also before any request
// then: a lifetime under 90 s would refresh before every request, and each new token sets off
// the loads that follow a new session, so 120 s is the shortest lifetime that stays quiet.
const TOKEN_SECONDS = 120;
const REFRESHES = 2;
// Live results ride on realtime through a loaded machine.
const LIVE_TIMEOUT_MS = 30_000;
// A second pages build, against this file's backend, on a machine that may be busy.
const BUILD_TIMEOUT_MS = 600_000;
const browser = useBrowser();

let backend: LocalBackend;
let pages: StaticServer;
let env: E2eEnvironment;

beforeAll(async () => {
  backend = await LocalBackend.start({ args: ['--jwt-expiry-seconds', String(TOKEN_SECONDS)] });
  const pagesDir = await buildPages(backend.url);
  pages = await serveStatic(pagesDir);
  env = { appUrl: pages.url, backendUrl: backend.url, publishableKey: backend.publishableKey, mailboxDir: backend.mailboxDir, pagesDir };
}, BUILD_TIMEOUT_MS);

afterAll(async () => {
  await pages?.stop();
  await backend?.dispose();
  if (env) await rm(env.pagesDir, { recursive: true, force: true });
});

/** The user with a client signed in just now: a token from sign-up may have lapsed meanwhile. */
async function fresh(user: TestUser): Promise<TestUser> {
  const client = nodeClient(env);
  const { error } = await client.auth.signInWithPassword({ email: user.email, password: user.password });
  if (error) throw new Error(`sign-in of ${user.name}: ${error.message}`);
  return { ...user, client };
}

/**
 * A session for a page alone. With tokens this short every request of a Node client refreshes
 * first, which would spend the refresh token a page is handed along with it.
 */
async function pageUser(user: TestUser): Promise<TestUser> {
  const { data, error } = await nodeClient(env).auth.signInWithPassword({ email: user.email, password: user.password });
  if (error || !data.session) throw new Error(`sign-in of ${user.name}: ${error?.message ?? 'no session'}`);
  return { ...user, session: data.session };
}

/**
 * Uncaught errors, unhandled rejections and console errors of a page. The browser's own line for
 * a resource it could not load is left out: the web fonts' host is out of reach here.
 */
function pageErrors(page: Page): string[] {
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(`${error.name}: ${error.message}`));
  page.on('console', (entry) => {
    if (entry.type() === 'error' && !entry.text().startsWith('Failed to load resource: net::ERR_NAME_NOT_RESOLVED')) errors.push(entry.text());
  });
  return errors;
}

describe('live feeds across token refreshes', () => {
  it('after two refreshes every feed still delivers', async () => {
    const [ana, bia, caio, duda, edu] = await createUsers(env, 'Ana', 'Bia', 'Caio', 'Duda', 'Edu');
    const community = await seedCommunity(await fresh(ana!), [await fresh(bia!)], 'Renovação', ['geral']);
    const owner = await fresh(ana!);
    const voice = await owner.client.from('channels').insert({ server_id: community.id, name: 'sala', kind: 'voice' }).select('id').single();
    const invite = await owner.client
      .from('invites')
      .insert({ server_id: community.id, created_by: ana!.id, expires_at: new Date(Date.now() + 86_400_000).toISOString() })
      .select('code')
      .single();
    expect([voice.error, invite.error]).toEqual([null, null]);
    await makeFriends(owner, await fresh(bia!));
    // Edu accepts this request once the refreshes are done.
    const asked = await owner.client.from('friendships').insert({ requester_id: ana!.id, addressee_id: edu!.id, status: 'pending' });
    expect(asked.error).toBeNull();

    const [a, b] = await openSignedInPages(browser(), env, [await pageUser(ana!), await pageUser(bia!)]);
    for (const { page } of [a!, b!]) page.setDefaultTimeout(LIVE_TIMEOUT_MS);
    const errors = pageErrors(a!.page);
    const realtime = watchRealtime(a!.page);
    await a!.page.reload();
    await a!.page.getByRole('button', { name: 'Configurações' }).first().waitFor();

    // Ana: in the voice channel, with #geral selected, and the conversation with Bia open.
    await joinVoice(a!.page, community.name, 'sala');
    await openChannel(a!.page, community.name, 'geral');
    await openConversation(a!.page, bia!.name);
    await openConversation(b!.page, ana!.name);
    await exchangeMessages([a!.page, b!.page], [ana!.name, bia!.name]);

    const refreshed = realtime.refreshes();
    await realtime.refreshed(refreshed + REFRESHES, (REFRESHES + 1) * TOKEN_SECONDS * 1000);
    // The feeds open their channels afresh on the refresh just answered (or, if it came first, the next).
    await realtime.rejoinedSince(realtime.joinsNow(), ['messages:', 'members:', 'unread:', 'friendships-changes', 'dm:'], TOKEN_SECONDS * 1000);

    // Friends layout: a direct message, an incoming call, a request and an acceptance.
    await say(b!.page, ana!.name, 'depois da renovação');
    await message(a!.page, 'depois da renovação').waitFor();
    await callButton(b!.page, ana!.name).click();
    await callPanel(a!.page).getByText('Chamada recebida', { exact: true }).waitFor();
    await b!.page.getByRole('button', { name: 'Encerrar chamada' }).first().click();

    const asking = await fresh(duda!);
    expect((await asking.client.from('friendships').insert({ requester_id: duda!.id, addressee_id: ana!.id, status: 'pending' })).error).toBeNull();
    await a!.page.getByLabel('1 pedidos de amizade').waitFor();
    const accepting = await fresh(edu!);
    const accepted = await accepting.client.from('friendships').update({ status: 'accepted' }).eq('requester_id', ana!.id).eq('addressee_id', edu!.id);
    expect(accepted.error).toBeNull();
    await showFriends(a!.page);
    await a!.page.getByRole('tabpanel').getByRole('listitem').filter({ hasText: edu!.name }).waitFor();

    // Community layout: a channel message, typing, a new member, a voice participant.
    await openChannel(a!.page, community.name, 'geral');
    await insertMessage(await fresh(bia!), community.channels.geral!, 'mensagem do canal');
    await a!.page.getByRole('log').getByRole('article').filter({ hasText: 'mensagem do canal' }).waitFor();
    await openChannel(b!.page, community.name, 'geral');
    await b!.page.getByPlaceholder('Conversar em #geral').pressSequentially('oi');
    await expect
      .poll(() => a!.page.getByRole('status').filter({ hasText: 'digitando' }).textContent(), { timeout: LIVE_TIMEOUT_MS })
      .toBe('Bia está digitando…');

    const joining = await fresh(caio!);
    expect((await joining.client.rpc('redeem_invite', { _code: (invite.data as { code: string }).code })).error).toBeNull();
    await memberRow(a!.page, caio!.name).waitFor();

    const inVoice = (await fresh(bia!)).client.channel(`voice:${(voice.data as { id: string }).id}`, {
      config: { private: true, presence: { key: bia!.id } },
    });
    await new Promise<void>((resolve, reject) =>
      inVoice.subscribe((status, error) => (status === 'SUBSCRIBED' ? resolve() : status !== 'CLOSED' && reject(error ?? new Error(status)))),
    );
    await inVoice.track({ user_id: bia!.id, username: bia!.name, muted: true, sharing: false });
    await sidebar(a!.page).getByRole('list', { name: 'Na chamada' }).getByRole('listitem').filter({ hasText: bia!.name }).waitFor();

    expect(realtime.refreshes()).toBeGreaterThanOrEqual(refreshed + REFRESHES);
    expect(errors).toEqual([]);
    await inVoice.unsubscribe();
    await Promise.all([a!.context.close(), b!.context.close()]);
  }, 900_000);
});
