import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { createUsers, expectAccessible, inject, keepScreenshot, openSignedIn, openSignedInPages, useBrowser } from '../harness';
import {
  createChannel,
  createCommunity,
  currentInviteLink,
  dialog,
  memberPanel,
  memberRow,
  openServerMenu,
  rail,
  sidebar,
  submitInvite,
} from './screens';

const env = inject('kivoro');
const browser = useBrowser();

const heading = (page: Page) => memberPanel(page).getByRole('heading');
// A 1 × 1 PNG.
const PIXEL_PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');
const LIVE_UPDATE_TIMEOUT_MS = 20_000;

describe('communities with three people', () => {
  it('create, invite, moderate, tag, remove and leave, live on every page', async () => {
    const [ana, bruno, carla] = await createUsers(env, 'Ana', 'Bruno', 'Carla');
    const opened = await openSignedInPages(browser(), env, [ana!, bruno!, carla!]);
    const [a, b, c] = opened.map((p) => p.page) as [Page, Page, Page];
    // Live updates ride on realtime joins, which a busy machine can slow past the default wait.
    for (const page of [a, b, c]) page.setDefaultTimeout(LIVE_UPDATE_TIMEOUT_MS);
    await opened[0]!.context.grantPermissions(['clipboard-read', 'clipboard-write']);
    const server = `Grupo ${Date.now()}`;

    await a.getByRole('heading', { name: 'Bem-vindo ao Kivoro' }).waitFor();
    await expectAccessible(a, 'welcome');
    await rail(a).getByRole('button', { name: 'Criar servidor' }).click();
    await expectAccessible(a, 'add-server dialog');
    await a.keyboard.press('Escape');
    await createCommunity(a, server, '#F472B6');
    const { data: row } = await ana!.client.from('servers').select('color, owner_id').eq('name', server).single();
    expect(row).toEqual({ color: '#F472B6', owner_id: ana!.id });
    await a.getByRole('heading', { name: 'Escolha um canal' }).waitFor();

    await createChannel(a, 'geral', 'Texto');
    await createChannel(a, 'sala', 'Voz');
    await expectAccessible(a, 'community without a channel');

    // A channel of one community stays selected while another is shown, and comes back.
    await createCommunity(a, `Outro ${server}`);
    await rail(a).getByRole('button', { name: server, exact: true }).click();
    await sidebar(a).getByRole('button', { name: 'geral', exact: true }).click();
    await a.getByRole('main').getByRole('heading', { name: 'geral' }).waitFor();
    await expectAccessible(a, 'text channel');
    await rail(a).getByRole('button', { name: `Outro ${server}` }).click();
    await a.getByRole('heading', { name: 'Escolha um canal' }).waitFor();
    await rail(a).getByRole('button', { name: server, exact: true }).click();
    await a.getByRole('main').getByRole('heading', { name: 'geral' }).waitFor();

    // Invite: B pastes the whole link, C types the bare code.
    await (await openServerMenu(a, server)).getByRole('menuitem', { name: 'Convidar pessoas' }).click();
    const link = await currentInviteLink(a);
    expect(link).toMatch(/\/convite\/\S+$/);
    await expectAccessible(a, 'invite dialog');
    await dialog(a, `Convidar para ${server}`).getByRole('button', { name: 'Copiar' }).click();
    await dialog(a, `Convidar para ${server}`).getByRole('button', { name: 'Copiado!' }).waitFor();
    await a.keyboard.press('Escape');

    await submitInvite(b, link);
    await sidebar(b).getByRole('button', { name: server }).waitFor();
    await b.getByRole('heading', { name: 'Escolha um canal' }).waitFor();
    await memberRow(a, 'Bruno').waitFor();
    await submitInvite(c, link.slice(link.lastIndexOf('/') + 1));
    await sidebar(c).getByRole('button', { name: server }).waitFor();
    await memberRow(a, 'Carla').waitFor();
    await memberRow(b, 'Carla').waitFor();
    await expect.poll(() => heading(b).textContent()).toBe('MEMBROS — 3');

    // Roles cycle in the manage dialog.
    await (await openServerMenu(a, server)).getByRole('menuitem', { name: 'Gerenciar membros' }).click();
    const manage = dialog(a, `Membros — ${server}`);
    const brunoRow = manage.getByRole('listitem').filter({ hasText: 'Bruno' });
    for (const [from, to] of [['Membro', 'Moderador'], ['Moderador', 'Admin'], ['Admin', 'Membro']]) {
      await brunoRow.getByRole('button', { name: from, exact: true }).click();
      await brunoRow.getByRole('button', { name: to, exact: true }).waitFor();
    }
    await expectAccessible(a, 'manage dialog');

    // Icon and join sound: stored, and the rail shows the picture at once.
    await manage.locator('input[type=file]').setInputFiles({ name: 'ícone do grupo.png', mimeType: 'image/png', buffer: PIXEL_PNG });
    const icon = rail(a).getByRole('button', { name: server, exact: true }).locator('img');
    await icon.waitFor();
    expect(await icon.getAttribute('src')).toMatch(/\/storage\/v1\/object\/public\/uploads\/servers\/[^/]+\/[0-9a-f-]{36}-_cone_do_grupo\.png$/);
    await manage.getByPlaceholder('Link de um .mp3 (deixe vazio pro som padrão)').fill('https://example.test/entrada.mp3');
    await manage.getByRole('button', { name: 'Salvar' }).click();
    await manage.getByRole('button', { name: 'Salvo!' }).waitFor();
    const { data: saved } = await ana!.client.from('servers').select('join_sound_url').eq('name', server).single();
    expect(saved).toEqual({ join_sound_url: 'https://example.test/entrada.mp3' });

    // A tag given to B shows on C's page without a reload; deleting it clears it everywhere.
    await manage.getByPlaceholder('Nova tag').fill('dev');
    await manage.getByRole('group', { name: 'Cor da tag' }).getByRole('button', { name: 'Cor #34D399' }).click();
    await manage.getByRole('button', { name: 'Criar tag' }).click();
    await manage.getByRole('button', { name: 'Excluir tag dev' }).waitFor();
    await manage.getByRole('button', { name: 'Atribuir tags a Bruno' }).click();
    await manage.getByRole('menuitemcheckbox', { name: 'dev' }).click();
    await manage.getByRole('menuitemcheckbox', { name: 'dev', checked: true }).waitFor();
    await memberRow(c, 'Bruno').getByText('dev', { exact: true }).waitFor();
    await memberRow(a, 'Bruno').getByText('dev', { exact: true }).waitFor();
    await keepScreenshot(a, 'communities-manage-dialog');
    // Escape closes the open popup first; the dialog under it stays.
    await a.keyboard.press('Escape');
    await a.getByRole('button', { name: 'Fechar seletor de tags' }).waitFor({ state: 'detached' });
    await manage.getByRole('button', { name: 'Excluir tag dev' }).click();
    for (const page of [a, b, c]) await memberRow(page, 'Bruno').getByText('dev', { exact: true }).waitFor({ state: 'detached' });

    // A removes C.
    await manage.getByRole('button', { name: 'Remover Carla' }).click();
    await memberRow(b, 'Carla').waitFor({ state: 'detached' });
    expect(await heading(a).textContent()).toBe('MEMBROS — 2');
    await a.keyboard.press('Escape');
    await manage.waitFor({ state: 'detached' });

    // B leaves.
    await (await openServerMenu(b, server)).getByRole('menuitem', { name: 'Sair do servidor' }).click();
    await rail(b).getByRole('button', { name: server }).waitFor({ state: 'detached' });
    await b.getByRole('heading', { name: 'Bem-vindo ao Kivoro' }).waitFor();
    await memberRow(a, 'Bruno').waitFor({ state: 'detached' });

    // A new link revokes the one shown: the old link fails with the function's message.
    await (await openServerMenu(a, server)).getByRole('menuitem', { name: 'Convidar pessoas' }).click();
    expect(await currentInviteLink(a)).toBe(link);
    await dialog(a, `Convidar para ${server}`).getByRole('button', { name: 'Gerar novo link' }).click();
    await expect.poll(() => currentInviteLink(a)).not.toBe(link);
    const freshLink = await currentInviteLink(a);
    await a.keyboard.press('Escape');
    const refused = await submitInvite(c, link);
    await refused.getByRole('alert').filter({ hasText: /\S/ }).waitFor();
    expect(await refused.getByRole('alert').textContent()).toBe('Convite inválido ou expirado.');
    await refused.getByLabel('LINK OU CÓDIGO DE CONVITE').fill(freshLink);
    await refused.getByRole('button', { name: 'Entrar no servidor' }).click();
    await sidebar(c).getByRole('button', { name: server }).waitFor();

    // The owner leaving keeps the community for the others.
    await (await openServerMenu(a, server)).getByRole('menuitem', { name: 'Sair do servidor' }).click();
    await rail(a).getByRole('button', { name: server, exact: true }).waitFor({ state: 'detached' });
    await c.reload();
    await rail(c).getByRole('button', { name: server }).click();
    await sidebar(c).getByRole('button', { name: 'geral', exact: true }).waitFor();
    await memberRow(c, 'Carla').waitFor();
    expect(await heading(c).textContent()).toBe('MEMBROS — 1');
  }, 180_000);
});

describe('a large community', () => {
  it('draws the member rows near the viewport, each with its place in the whole list, and scrolls to the last', async () => {
    const JOINERS = 70;
    const [owner] = await createUsers(env, 'Multidão Dona');
    const { data: server, error } = await owner!.client.from('servers').insert({ name: 'Multidão', owner_id: owner!.id }).select('id').single();
    expect(error).toBeNull();
    await owner!.client.from('server_members').insert({ server_id: server!.id, profile_id: owner!.id, role: 'admin' });
    const expires = new Date(Date.now() + 86_400_000).toISOString();
    const { data: invite } = await owner!.client.from('invites').insert({ server_id: server!.id, created_by: owner!.id, expires_at: expires }).select('code').single();
    for (let i = 0; i < JOINERS; i += 10) {
      const joiners = await createUsers(env, ...Array.from({ length: 10 }, (_, j) => `Multidão ${String(i + j).padStart(2, '0')}`));
      for (const joiner of joiners) expect((await joiner.client.rpc('redeem_invite', { _code: invite!.code })).error).toBeNull();
    }

    const { page, context } = await openSignedIn(browser(), env, owner!);
    await rail(page).getByRole('button', { name: 'Multidão', exact: true }).click();
    await heading(page).filter({ hasText: `MEMBROS — ${JOINERS + 1}` }).waitFor();
    const rows = memberPanel(page).getByRole('listitem');
    await rows.first().waitFor();
    expect(await rows.first().getAttribute('aria-posinset')).toBe('1');
    expect(await rows.first().getAttribute('aria-setsize')).toBe(String(JOINERS + 1));
    expect(await rows.count()).toBeLessThan(JOINERS + 1);

    await memberPanel(page).evaluate((panel) => panel.scrollTo({ top: panel.scrollHeight }));
    await expect.poll(() => rows.last().getAttribute('aria-posinset')).toBe(String(JOINERS + 1));
    expect(await rows.last().getAttribute('aria-setsize')).toBe(String(JOINERS + 1));
    await context.close();
  }, 180_000);
});
