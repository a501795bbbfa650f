// Channel messages between real pages of two and three users on the local backend.
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { boundedLook, createUsers, expectAccessible, inject, openSignedInPages, type TestUser, useBrowser } from '../harness';
import { sidebar } from '../communities/screens';
import { insertMessage, instrument, openChannel, seedCommunity, type Community, type Instrumented } from './support';

const env = inject('kivoro');
const browser = useBrowser();
let ana: TestUser, bia: TestUser, caio: TestUser;
let community: Community;
type App = { page: Page } & Instrumented;
let a: App, b: App, c: App;

const messages = (page: Page) => page.getByRole('log').getByRole('article');
const message = (page: Page, text: string) => messages(page).filter({ hasText: text });

/** Counts the page's writes to a table, by method. */
function writesOf(page: Page, table: string) {
  const seen: string[] = [];
  page.on('request', (r) => {
    if (r.url().includes(`/rest/v1/${table}`) && r.method() !== 'GET') seen.push(r.method());
  });
  return seen;
}

beforeAll(async () => {
  [ana, bia, caio] = await createUsers(env, 'Mara', 'Bia', 'Caio');
  community = await seedCommunity(ana!, [bia!, caio!], 'Turma', ['geral', 'memes', 'paginas']);
  const opened = await openSignedInPages(browser(), env, [ana!, bia!, caio!]);
  [a, b, c] = await Promise.all(opened.map(async ({ context, page }) => ({ page, ...(await instrument(context, page)) })));
  await Promise.all([a, b, c].map((app) => openChannel(app.page, 'Turma', 'geral')));
});

describe('text channel between users', () => {
  it('sends and receives, shows the empty-channel text first', async () => {
    await expect.poll(() => a.page.getByText('Silêncio total por aqui.').count()).toBe(1);
    await a.page.getByPlaceholder('Conversar em #geral').fill('  Olá, **turma**!  ');
    await a.page.keyboard.press('Enter');
    for (const app of [a, b]) {
      await message(app.page, 'Olá, turma!').waitFor();
      expect(await message(app.page, 'Olá, turma!').locator('strong').textContent()).toBe('turma');
    }
    expect(await a.page.getByPlaceholder('Conversar em #geral').inputValue()).toBe('');
    await expectAccessible(a.page, 'text channel with messages');
  });

  it('edits: "(editado)" after the live update; unchanged, blank and Escape write nothing', async () => {
    const writes = writesOf(a.page, 'messages');
    const row = message(a.page, 'Olá, turma!');
    const edit = async (text: string, key: 'Enter' | 'Escape') => {
      await row.hover();
      await row.getByRole('button', { name: 'Editar mensagem' }).click();
      // The editor replaces the text, so it is no longer found inside the row by its text.
      const input = a.page.getByRole('log').getByRole('textbox', { name: 'Editar mensagem' });
      await input.fill(text);
      await input.press(key);
      await input.waitFor({ state: 'detached' });
    };
    await edit('Olá, **turma**!', 'Enter');
    await edit('   ', 'Enter');
    await edit('outra coisa', 'Escape');
    expect(writes).toEqual([]);
    await edit('Olá de novo', 'Enter');
    await message(b.page, 'Olá de novo').getByText('(editado)').waitFor();
    await message(a.page, 'Olá de novo').getByText('(editado)').waitFor();
    expect(writes).toEqual(['PATCH']);
  });

  it('deletes on the second click; a click after 3 s arms again', async () => {
    await insertMessage(ana, community.channels.geral!, 'apagar-me');
    const row = message(a.page, 'apagar-me');
    await row.waitFor();
    const del = row.getByRole('button', { name: 'Apagar mensagem' });
    await row.hover();
    await del.click();
    expect(await del.getAttribute('title')).toBe('Confirmar exclusão');
    expect(await del.textContent()).toBe('confirmar');
    await expect.poll(() => del.getAttribute('title'), { timeout: 5000, interval: 250 }).toBe('Apagar');
    await row.hover();
    await del.click();
    expect(await del.getAttribute('title')).toBe('Confirmar exclusão');
    await del.click();
    await message(b.page, 'apagar-me').waitFor({ state: 'detached' });
    await row.waitFor({ state: 'detached' });
  });

  it('toggles reactions; the echo of an own reaction is not doubled', async () => {
    await insertMessage(bia, community.channels.geral!, 'reaja aqui');
    const row = message(a.page, 'reaja aqui');
    await row.waitFor();
    await row.hover();
    await row.getByRole('button', { name: 'Reagir com emoji' }).click();
    await expectAccessible(a.page, 'emoji picker');
    await row.getByRole('button', { name: '🔥' }).click();
    const pill = (p: Page) => message(p, 'reaja aqui').getByRole('button', { name: /🔥/ });
    await expect.poll(() => pill(b.page).textContent()).toContain('1');
    // Bia reacts too, then Mara's own echo has surely arrived: the count is 2, not 3.
    await pill(b.page).click();
    await expect.poll(() => pill(a.page).textContent()).toMatch(/🔥\s*2/);
    expect(await pill(a.page).getAttribute('title')).toBe('Remover sua reação');
    await pill(a.page).click();
    await expect.poll(() => pill(b.page).textContent()).toMatch(/🔥\s*1/);
    expect(await pill(a.page).getAttribute('title')).toBe('Reagir');
  });

  it('shows one typer by name and two as a count', async () => {
    await b.page.getByPlaceholder('Conversar em #geral').pressSequentially('oi');
    const line = a.page.getByRole('status').filter({ hasText: 'digitando' });
    await expect.poll(() => line.textContent()).toBe('Bia está digitando…');
    await c.page.getByPlaceholder('Conversar em #geral').pressSequentially('oi');
    await expect.poll(() => line.textContent()).toBe('2 pessoas estão digitando…');
    await expect.poll(() => line.count(), { timeout: 8000 }).toBe(0);
    await b.page.getByPlaceholder('Conversar em #geral').fill('');
    await c.page.getByPlaceholder('Conversar em #geral').fill('');
  });
});

describe('attachments', () => {
  it('shows an image inline and a PDF as a link with its name; refuses a file over 15 MB', async () => {
    const input = a.page.locator('input[type=file]');
    const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');
    await input.setInputFiles({ name: 'foto.png', mimeType: 'image/png', buffer: png });
    await a.page.getByText('foto.png').waitFor();
    await a.page.getByPlaceholder('Conversar em #geral').press('Enter');
    const image = b.page.getByRole('log').getByRole('img', { name: 'foto.png' });
    await image.waitFor();
    // The element shows before its bytes arrive; wait for the decoded picture.
    await expect.poll(() => image.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth), { timeout: 15_000 }).toBe(1);

    await input.setInputFiles({ name: 'relatório final (1).pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4\n%%EOF\n') });
    await a.page.getByPlaceholder('Conversar em #geral').fill('segue o relatório');
    await a.page.getByPlaceholder('Conversar em #geral').press('Enter');
    const link = message(b.page, 'segue o relatório').getByRole('link', { name: /relatório final \(1\)\.pdf/ });
    await link.waitFor();
    expect(await link.getAttribute('href')).toMatch(/\/storage\/v1\/object\/public\/uploads\/attachments\/[^/]+\/[0-9a-f-]{36}-relat_rio_final__1_\.pdf$/);

    await input.setInputFiles({ name: 'grande.bin', mimeType: 'application/octet-stream', buffer: Buffer.alloc(15 * 1024 * 1024 + 1) });
    await expect.poll(() => a.page.getByRole('alert').textContent()).toBe('Arquivo muito grande — o limite é 15 MB.');
    expect(await a.page.getByRole('button', { name: 'Remover anexo' }).count()).toBe(0);
  });
});

describe('history paging', () => {
  it('51 messages: the first page shows 50, scrolling up adds the oldest one and then stops asking', async () => {
    const channel = community.channels.paginas!;
    for (let i = 1; i <= 51; i++) await insertMessage(caio, channel, `mensagem ${String(i).padStart(2, '0')}`);
    const older: string[] = [];
    b.page.on('request', (r) => {
      if (r.url().includes('/rest/v1/messages') && r.url().includes('created_at=lt.')) older.push(r.url());
    });
    await openChannel(b.page, 'Turma', 'paginas');
    await expect.poll(() => messages(b.page).count()).toBe(50);
    expect(await messages(b.page).first().textContent()).toContain('mensagem 02');
    const log = b.page.getByRole('log');
    // The list first scrolls itself to the bottom; only then does going to the top scroll.
    await expect.poll(() => log.evaluate((el) => el.scrollTop)).toBeGreaterThan(0);
    await log.evaluate((el) => (el.scrollTop = 0));
    await expect.poll(() => messages(b.page).count()).toBe(51);
    expect(await messages(b.page).first().textContent()).toContain('mensagem 01');
    await log.evaluate((el) => (el.scrollTop = 0));
    await log.evaluate((el) => el.dispatchEvent(new Event('scroll')));
    await boundedLook('a second request for the same older page', 300);
    expect(older).toHaveLength(1);
    await openChannel(b.page, 'Turma', 'geral');
  });
});

describe('unread marks and notifications', () => {
  const dot = (app: App, channel: string) =>
    sidebar(app.page).getByRole('button', { name: channel }).getByRole('img', { name: 'Mensagens não lidas' });

  it('marks another channel of the selected community, clears it on opening, never the open one', async () => {
    await insertMessage(ana, community.channels.memes!, 'meme novo');
    await dot(b, 'memes').waitFor();
    await insertMessage(ana, community.channels.geral!, 'no canal aberto');
    await message(b.page, 'no canal aberto').waitFor();
    expect(await dot(b, 'geral').count()).toBe(0);
    await openChannel(b.page, 'Turma', 'memes');
    await dot(b, 'memes').waitFor({ state: 'detached' });
    await openChannel(b.page, 'Turma', 'geral');
    expect(await dot(b, 'memes').count()).toBe(0);
  });

  it('notifies with title and body only while the window lacks focus', async () => {
    await b.setFocused(true);
    await insertMessage(ana, community.channels.geral!, 'com foco');
    await message(b.page, 'com foco').waitFor();
    await b.setFocused(false);
    await insertMessage(ana, community.channels.geral!, 'sem foco');
    await insertMessage(ana, community.channels.geral!, '', { attachment_url: 'http://127.0.0.1:1/x', attachment_name: 'foto.png', attachment_type: 'image/png' });
    await expect.poll(() => b.notifications()).toEqual([
      { title: 'Mara', body: 'sem foco' },
      { title: 'Mara', body: '📎 foto.png' },
    ]);
    await b.setFocused(true);
  });
});
