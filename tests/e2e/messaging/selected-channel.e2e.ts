// The selected channel stays followed, and its draft kept, while another layout is on screen:
// the friends layout, another community, or a voice channel.
import { beforeAll, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { createUsers, inject, openSignedIn, type TestUser, useBrowser } from '../harness';
import { rail, sidebar } from '../communities/screens';
import { insertMessage, instrument, openChannel, seedCommunity, type Community, type Instrumented } from './support';

const env = inject('kivoro');
const browser = useBrowser();
let mara: TestUser, bia: TestUser;
let praca: Community;
let page: Page;
let bench: Instrumented;

const message = (text: string) => page.getByRole('log').getByRole('article').filter({ hasText: text });
const composer = () => page.getByPlaceholder('Conversar em #geral');

beforeAll(async () => {
  [mara, bia] = await createUsers(env, 'Mara Sel', 'Bia Sel');
  praca = await seedCommunity(mara!, [bia!], 'Praça', ['geral']);
  const voice = await mara!.client.from('channels').insert({ server_id: praca.id, name: 'sala', kind: 'voice' });
  if (voice.error) throw new Error(voice.error.message);
  await seedCommunity(bia!, [], 'Outra', ['avisos']);
  const opened = await openSignedIn(browser(), env, bia!);
  page = opened.page;
  bench = await instrument(opened.context, page);
  await openChannel(page, 'Praça', 'geral');
});

it('notifies for the selected channel while "Amigos" or another community is shown, and lists what came', async () => {
  await bench.setFocused(false);
  await rail(page).getByRole('button', { name: 'Amigos' }).click();
  await insertMessage(mara, praca.channels.geral!, 'enquanto em Amigos');
  await rail(page).getByRole('button', { name: 'Outra', exact: true }).click();
  await insertMessage(mara, praca.channels.geral!, 'com Outra aberta');
  await expect.poll(() => bench.notifications()).toEqual([
    { title: 'Mara Sel', body: 'enquanto em Amigos' },
    { title: 'Mara Sel', body: 'com Outra aberta' },
  ]);
  await bench.setFocused(true);
  await rail(page).getByRole('button', { name: 'Praça', exact: true }).click();
  await message('com Outra aberta').waitFor();
  expect(await message('enquanto em Amigos').count()).toBe(1);
  expect(await sidebar(page).getByRole('img', { name: 'Mensagens não lidas' }).count()).toBe(0);
});

it('keeps the typed text and the attached file across layouts, communities and a voice channel', async () => {
  await composer().fill('rascunho pela metade');
  await page.locator('input[type=file]').setInputFiles({ name: 'nota.txt', mimeType: 'text/plain', buffer: Buffer.from('oi') });
  const expectDraft = async () => {
    await openChannel(page, 'Praça', 'geral');
    expect(await composer().inputValue()).toBe('rascunho pela metade');
    await page.getByRole('button', { name: 'Remover anexo' }).waitFor();
    expect(await page.getByText('nota.txt').count()).toBe(1);
  };
  await rail(page).getByRole('button', { name: 'Amigos' }).click();
  await expectDraft();
  await rail(page).getByRole('button', { name: 'Outra', exact: true }).click();
  await sidebar(page).getByRole('button', { name: 'avisos' }).click();
  await expectDraft();
  await sidebar(page).getByRole('button', { name: 'sala' }).click();
  await expectDraft();
});
