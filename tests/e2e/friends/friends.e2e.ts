import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { createUsers, expectAccessible, inject, openSignedIn, openSignedInPages, useBrowser } from '../harness';

const env = inject('kivoro');
const browser = useBrowser();

async function openTab(page: Page, tab: 'Amigos' | 'Pedidos' | 'Adicionar') {
  await page.getByRole('navigation', { name: 'Servidores' }).getByRole('button', { name: 'Amigos', exact: true }).click();
  await page.getByRole('tablist', { name: 'Seções de amigos' }).getByRole('tab', { name: new RegExp(`^${tab}`) }).click();
}

async function sendRequest(page: Page, username: string) {
  await openTab(page, 'Adicionar');
  await page.getByLabel('Nome de usuário exato').fill(username);
  await page.getByRole('button', { name: 'Enviar pedido' }).click();
}

const friendRow = (page: Page, name: string) => page.getByRole('tabpanel').getByRole('listitem').filter({ hasText: name });

describe('friends', () => {
  it('a request by name reaches the other page live, and accepting makes both friends', async () => {
    const [ana, beto] = await createUsers(env, 'Amizade Ana', 'Amizade Beto');
    const [a, b] = await openSignedInPages(browser(), env, [ana!, beto!]);

    await sendRequest(a.page, beto!.name);
    await expect.poll(() => a.page.getByRole('status').filter({ hasText: 'Pedido enviado' }).textContent()).toBe(`Pedido enviado para ${beto!.name}.`);
    await expect.poll(() => a.page.getByLabel('Nome de usuário exato').inputValue()).toBe('');
    await openTab(a.page, 'Pedidos');
    await friendRow(a.page, beto!.name).getByRole('button', { name: 'Cancelar pedido' }).waitFor();

    // Beto's rail shows the request without a reload.
    await b.page.getByLabel('1 pedidos de amizade').waitFor({ timeout: 15_000 });
    await openTab(b.page, 'Pedidos');
    await expect.poll(() => b.page.getByRole('tab', { name: /^Pedidos/ }).textContent()).toMatch(/1/);
    await expectAccessible(b.page, 'friends requests');
    await friendRow(b.page, ana!.name).getByRole('button', { name: 'Aceitar pedido' }).click();
    await b.page.getByText('Nenhum pedido recebido.').waitFor();
    expect(await b.page.getByLabel('1 pedidos de amizade').count()).toBe(0);

    await openTab(b.page, 'Amigos');
    await friendRow(b.page, ana!.name).getByRole('img', { name: 'online' }).waitFor({ timeout: 15_000 });
    // Ana's list moves Beto from sent requests to friends through the live change alone.
    await a.page.getByText('Nenhum pedido enviado.').waitFor({ timeout: 15_000 });
    await openTab(a.page, 'Amigos');
    await friendRow(a.page, beto!.name).getByRole('img', { name: 'online' }).waitFor({ timeout: 15_000 });
    await expectAccessible(a.page, 'friends list');

    await b.context.close();
    await friendRow(a.page, beto!.name).getByRole('img', { name: 'offline' }).waitFor({ timeout: 15_000 });
    await a.context.close();
  }, 120_000);

  it('a long list draws the rows near the viewport and follows scrolling to the last friend', async () => {
    const FRIENDS = 70;
    const [owner] = await createUsers(env, 'Rolagem Dona');
    const friends = [];
    for (let i = 0; i < FRIENDS; i += 10) {
      friends.push(...(await createUsers(env, ...Array.from({ length: Math.min(10, FRIENDS - i) }, (_, j) => `Rolagem ${String(i + j).padStart(2, '0')}`))));
    }
    for (const friend of friends) {
      const asked = await friend.client.from('friendships').insert({ requester_id: friend.id, addressee_id: owner!.id, status: 'pending' });
      expect(asked.error).toBeNull();
    }
    const accepted = await owner!.client.from('friendships').update({ status: 'accepted' }).eq('addressee_id', owner!.id);
    expect(accepted.error).toBeNull();

    const { page, context } = await openSignedIn(browser(), env, owner!);
    await openTab(page, 'Amigos');
    const first = friendRow(page, 'Rolagem 00');
    await first.waitFor();
    expect(await first.getAttribute('aria-posinset')).toBe('1');
    expect(await first.getAttribute('aria-setsize')).toBe(String(FRIENDS));
    const drawn = page.getByRole('tabpanel').getByRole('listitem');
    expect(await drawn.count()).toBeLessThan(FRIENDS);

    await page.getByRole('tabpanel').evaluate((panel) => panel.scrollTo({ top: panel.scrollHeight }));
    const last = friendRow(page, 'Rolagem 69');
    await last.waitFor();
    expect(await last.getAttribute('aria-posinset')).toBe(String(FRIENDS));
    await last.getByRole('button').click();
    await page.getByPlaceholder('Conversar com Rolagem 69', { exact: true }).waitFor();
    await context.close();
  }, 120_000);

  it('the add form names each refusal and writes nothing', async () => {
    const [dora, edu] = await createUsers(env, 'Amizade Dora', 'Amizade Edu');
    // Edu asked first: Dora must accept rather than ask back.
    const seeded = await edu!.client.from('friendships').insert({ requester_id: edu!.id, addressee_id: dora!.id, status: 'pending' });
    expect(seeded.error).toBeNull();
    const { page, context } = await openSignedIn(browser(), env, dora!);
    await openTab(page, 'Adicionar');
    await expectAccessible(page, 'friends add');

    const cases = [
      [edu!.name.slice(0, -1), 'Não achamos ninguém com esse nome de usuário.'],
      [edu!.name.toUpperCase(), 'Não achamos ninguém com esse nome de usuário.'],
      ['%', 'Não achamos ninguém com esse nome de usuário.'],
      [dora!.name, 'Você não pode adicionar a si mesmo.'],
      [`  ${edu!.name} `, 'Vocês já são amigos ou já existe um pedido pendente.'],
    ] as const;
    for (const [typed, text] of cases) {
      await sendRequest(page, typed);
      await expect.poll(() => page.getByRole('alert').textContent(), { message: typed }).toBe(text);
      expect(await page.getByLabel('Nome de usuário exato').inputValue()).toBe(typed);
    }

    const rows = await dora!.client.from('friendships').select('requester_id').or(`requester_id.eq.${dora!.id},addressee_id.eq.${dora!.id}`);
    expect(rows.data).toEqual([{ requester_id: edu!.id }]);
    await context.close();
  }, 120_000);
});
