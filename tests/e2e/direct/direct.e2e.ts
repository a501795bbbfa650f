// Direct conversations between real pages on the local backend.
import { describe, expect, it } from 'vitest';
import { createUsers, expectAccessible, inject, openSignedIn, openSignedInPages, useBrowser } from '../harness';
import { composer, conversationReady, friendRow, makeFriends, message, messages, openConversation, say, showFriends } from './support';

const env = inject('kivoro');
const browser = useBrowser();

describe('direct conversations', () => {
  it('two friends opening at once share one channel; messages, edits, deletes and a file flow both ways', async () => {
    const [ana, beto] = await createUsers(env, 'Direta Ana', 'Direta Beto');
    await makeFriends(ana!, beto!);
    const [a, b] = await openSignedInPages(browser(), env, [ana!, beto!]);
    await Promise.all([showFriends(a.page), showFriends(b.page)]);
    await Promise.all([friendRow(a.page, beto!.name).waitFor(), friendRow(b.page, ana!.name).waitFor()]);
    await Promise.all([friendRow(a.page, beto!.name).click(), friendRow(b.page, ana!.name).click()]);
    await Promise.all([conversationReady(a.page, beto!.name), conversationReady(b.page, ana!.name)]);

    const rows = await ana!.client.from('dm_channels').select('id, user_a, user_b');
    const [first, second] = [ana!.id, beto!.id].sort();
    expect(rows.data).toEqual([{ id: expect.any(String), user_a: first, user_b: second }]);

    const conversation = a.page.getByRole('main');
    await conversation.getByRole('heading', { name: beto!.name }).waitFor();
    await conversation.getByRole('img', { name: 'online' }).waitFor({ timeout: 15_000 });
    await a.page.getByText('Silêncio total por aqui. Manda a primeira mensagem.').waitFor();
    await expectAccessible(a.page, 'direct conversation');

    await say(a.page, beto!.name, 'Oi, **Beto**', 'Oi, Beto');
    await message(b.page, 'Oi, Beto').waitFor();
    expect(await message(b.page, 'Oi, Beto').locator('strong').textContent()).toBe('Beto');
    // Only authors edit and delete; nobody reacts.
    const received = message(b.page, 'Oi, Beto');
    await received.hover();
    expect(await received.getByRole('button').count()).toBe(0);

    await b.page.locator('input[type=file]').setInputFiles({ name: 'relatório (1).txt', mimeType: 'text/plain', buffer: Buffer.from('conteúdo') });
    await say(b.page, ana!.name, 'segue o arquivo');
    const link = message(a.page, 'segue o arquivo').getByRole('link', { name: /relatório \(1\)\.txt/ });
    await link.waitFor();
    const url = (await link.getAttribute('href'))!;
    expect(url).toContain(`/dm_attachments/${rows.data![0]!.id}/`);
    expect(await (await fetch(url)).text()).toBe('conteúdo');

    const mine = message(a.page, 'Oi, Beto');
    await mine.hover();
    await mine.getByRole('button', { name: 'Editar mensagem' }).click();
    const editor = a.page.getByRole('log').getByRole('textbox', { name: 'Editar mensagem' });
    await editor.fill('Oi de novo');
    await editor.press('Enter');
    for (const page of [a.page, b.page]) await message(page, 'Oi de novo').getByText('(editado)').waitFor();

    const theirs = message(b.page, 'segue o arquivo');
    await theirs.hover();
    await theirs.getByRole('button', { name: 'Apagar mensagem' }).click();
    await theirs.getByRole('button', { name: 'Apagar mensagem' }).click();
    for (const page of [a.page, b.page]) await message(page, 'segue o arquivo').waitFor({ state: 'detached' });
    expect(await messages(a.page).allTextContents()).toEqual([expect.stringContaining('Oi de novo')]);
    await Promise.all([a.context.close(), b.context.close()]);
  }, 120_000);

  it('choosing one friend and at once another leaves only the second conversation', async () => {
    const [ana, beto, caio] = await createUsers(env, 'Troca Ana', 'Troca Beto', 'Troca Caio');
    await makeFriends(ana!, beto!);
    await makeFriends(ana!, caio!);
    const { page, context } = await openSignedIn(browser(), env, ana!);
    await showFriends(page);
    await friendRow(page, caio!.name).waitFor();
    await friendRow(page, beto!.name).click();
    await friendRow(page, caio!.name).click();
    await conversationReady(page, caio!.name);
    await say(page, caio!.name, 'para o Caio');
    expect(await page.getByRole('main').getByRole('heading').allTextContents()).toEqual([caio!.name]);
    expect(await friendRow(page, caio!.name).getAttribute('aria-current')).toBe('true');
    const sent = await caio!.client.from('dm_messages').select('content');
    expect(sent.data).toEqual([{ content: 'para o Caio' }]);
    await context.close();
  }, 120_000);

  it('a half-written draft stays with the friend it was written to', async () => {
    const [ana, beto, caio] = await createUsers(env, 'Rascunho Ana', 'Rascunho Beto', 'Rascunho Caio');
    await makeFriends(ana!, beto!);
    await makeFriends(ana!, caio!);
    const { page, context } = await openSignedIn(browser(), env, ana!);
    await openConversation(page, beto!.name);
    await composer(page, beto!.name).fill('só para o Beto');
    await friendRow(page, caio!.name).click();
    await conversationReady(page, caio!.name);
    expect(await composer(page, caio!.name).inputValue()).toBe('');
    await composer(page, caio!.name).press('Enter');
    await friendRow(page, beto!.name).click();
    await conversationReady(page, beto!.name);
    expect(await composer(page, beto!.name).inputValue()).toBe('só para o Beto');
    const sent = await caio!.client.from('dm_messages').select('content');
    expect(sent.data).toEqual([]);
    await context.close();
  }, 120_000);

  it('declining a request from the open peer closes the conversation', async () => {
    const [ana, beto] = await createUsers(env, 'Recusa Ana', 'Recusa Beto');
    await makeFriends(ana!, beto!);
    const { page, context } = await openSignedIn(browser(), env, ana!);
    await openConversation(page, beto!.name);
    // Beto ends the friendship and asks again while Ana still has the conversation open.
    await beto!.client.from('friendships').delete().eq('requester_id', ana!.id).eq('addressee_id', beto!.id);
    await beto!.client.from('friendships').insert({ requester_id: beto!.id, addressee_id: ana!.id, status: 'pending' });
    await page.getByRole('tab', { name: /^Pedidos/ }).click();
    await page.getByRole('tabpanel').getByRole('listitem').filter({ hasText: beto!.name }).getByRole('button', { name: 'Recusar pedido' }).click();
    await page.getByRole('heading', { name: 'Seus amigos' }).waitFor();
    expect(await composer(page, beto!.name).count()).toBe(0);
    await context.close();
  }, 120_000);

  it('a third user can neither read, write nor join the conversation of two others', async () => {
    const [ana, beto, caio] = await createUsers(env, 'Par Ana', 'Par Beto', 'Par Caio');
    await makeFriends(ana!, beto!);
    const [userA, userB] = [ana!.id, beto!.id].sort();
    const created = await ana!.client.from('dm_channels').insert({ user_a: userA, user_b: userB }).select('id').single();
    expect(created.error).toBeNull();
    const dm = (created.data as { id: string }).id;
    expect((await beto!.client.from('dm_messages').insert({ dm_channel_id: dm, author_id: beto!.id, content: 'só nós' })).error).toBeNull();

    const intruder = caio!.client;
    expect((await intruder.from('dm_channels').select('id').eq('id', dm)).data).toEqual([]);
    expect((await intruder.from('dm_messages').select('content').eq('dm_channel_id', dm)).data).toEqual([]);
    expect((await intruder.from('dm_messages').insert({ dm_channel_id: dm, author_id: caio!.id, content: 'entrei' })).error).not.toBeNull();

    const channel = intruder.channel(`dm:${dm}`, { config: { private: true } });
    const status = await new Promise<string>((resolve) => channel.subscribe((s) => s !== 'CLOSED' && resolve(s)));
    expect(status).toBe('CHANNEL_ERROR');
    await expect(channel.httpSend('dm-call-offer', { from: caio!.id, sdp: 'x' })).rejects.toThrow(/Unauthorized/);
    await intruder.removeChannel(channel);
  }, 60_000);
});
