// The composer against the real backend: one send at a time with upload progress, a refused
// send that keeps the draft and says why, the content type uploads are stored with, and Escape
// on the reaction picker.
import { beforeAll, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { createUsers, inject, openSignedIn, type TestUser, useBrowser } from '../harness';
import { insertMessage, openChannel, seedCommunity, type Community } from './support';

const env = inject('kivoro');
const browser = useBrowser();
let mara: TestUser, bia: TestUser;
let community: Community;
let page: Page;

const composer = () => page.getByPlaceholder('Conversar em #geral');
const message = (text: string) => page.getByRole('log').getByRole('article').filter({ hasText: text });
const fileInput = () => page.locator('input[type=file]');

beforeAll(async () => {
  [mara, bia] = await createUsers(env, 'Mara Comp', 'Bia Comp');
  community = await seedCommunity(mara!, [bia!], 'Compor', ['geral']);
  page = (await openSignedIn(browser(), env, bia!)).page;
  await openChannel(page, 'Compor', 'geral');
});

it('sends once however often Enter is pressed during an upload, showing that it is sending', async () => {
  await fileInput().setInputFiles({ name: 'grande.bin', mimeType: 'application/octet-stream', buffer: Buffer.alloc(11 * 1024 * 1024, 7) });
  await composer().fill('vai o arquivo grande');
  await composer().press('Enter');
  await page.getByRole('status').filter({ hasText: 'Enviando…' }).waitFor();
  await page.getByRole('progressbar', { name: 'Enviando grande.bin' }).waitFor();
  await composer().press('Enter');
  await composer().press('Enter');
  await message('vai o arquivo grande').getByRole('link', { name: /grande\.bin/ }).waitFor({ timeout: 60_000 });
  await page.getByRole('status').filter({ hasText: 'Enviando…' }).waitFor({ state: 'detached' });
  const { data } = await mara.client.from('messages').select('id').eq('channel_id', community.channels.geral!).eq('content', 'vai o arquivo grande');
  expect(data).toHaveLength(1);
  expect(await composer().inputValue()).toBe('');
  expect(await page.getByRole('button', { name: 'Remover anexo' }).count()).toBe(0);
});

it('stores a page a browser would run as a neutral download, an image as its image type', async () => {
  await fileInput().setInputFiles({ name: 'pagina.html', mimeType: 'text/html', buffer: Buffer.from('<script>alert(1)</script>') });
  await composer().fill('uma página');
  await composer().press('Enter');
  const link = message('uma página').getByRole('link', { name: /pagina\.html/ });
  await link.waitFor();
  const served = await fetch((await link.getAttribute('href'))!);
  expect(served.headers.get('content-type')).toBe('application/octet-stream');

  const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');
  await fileInput().setInputFiles({ name: 'ponto.png', mimeType: 'image/png', buffer: png });
  await composer().press('Enter');
  const image = page.getByRole('log').getByRole('img', { name: 'ponto.png' });
  await image.waitFor();
  expect((await fetch((await image.getAttribute('src'))!)).headers.get('content-type')).toBe('image/png');
});

it('Escape closes the reaction picker', async () => {
  await insertMessage(mara, community.channels.geral!, 'reaja com calma');
  const row = message('reaja com calma');
  await row.hover();
  const trigger = row.getByRole('button', { name: 'Reagir com emoji' });
  await trigger.click();
  await row.getByRole('button', { name: '🔥' }).waitFor();
  await page.keyboard.press('Escape');
  await row.getByRole('button', { name: '🔥' }).waitFor({ state: 'detached' });
  expect(await trigger.getAttribute('aria-expanded')).toBe('false');
});

it('a refused send keeps the text and the file and shows why; nothing is sent', async () => {
  // Removed from the community, the backend refuses both the upload and the message.
  const removed = await mara.client.from('server_members').delete().eq('server_id', community.id).eq('profile_id', bia.id);
  if (removed.error) throw new Error(removed.error.message);
  await composer().fill('depois de sair');
  await composer().press('Enter');
  const refusal = page.getByRole('alert');
  await expect.poll(() => refusal.textContent()).toMatch(/\S/);
  expect(await composer().inputValue()).toBe('depois de sair');

  await fileInput().setInputFiles({ name: 'nota.txt', mimeType: 'text/plain', buffer: Buffer.from('oi') });
  await composer().press('Enter');
  await page.getByRole('status').filter({ hasText: 'Enviando…' }).waitFor({ state: 'detached' });
  await expect.poll(() => refusal.textContent()).toMatch(/\S/);
  expect(await composer().inputValue()).toBe('depois de sair');
  await page.getByRole('button', { name: 'Remover anexo' }).waitFor();
  const { data } = await mara.client.from('messages').select('id').eq('content', 'depois de sair');
  expect(data).toEqual([]);
});
