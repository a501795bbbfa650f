// The list sits at the newest message once real heights are known: long texts, several lines,
// and images that arrive after the first layout.
import { randomUUID } from 'node:crypto';
import { beforeAll, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { boundedLook, createUsers, inject, openSignedIn, type TestUser, useBrowser } from '../harness';
import { insertMessage, openChannel, seedCommunity, type Community } from './support';

const env = inject('kivoro');
const browser = useBrowser();
let mara: TestUser, bia: TestUser;
let community: Community;
let page: Page;
let picture: Buffer;

const LONG_TEXT = Array.from({ length: 300 }, (_, i) => `palavra${i}`).join(' ').slice(0, 2000);
const THREE_LINES = 'primeira linha\nsegunda linha\nterceira linha';

/** A real 480 × 360 PNG, drawn by the browser itself. */
async function drawPicture(on: Page): Promise<Buffer> {
  const dataUrl = await on.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 480;
    canvas.height = 360;
    const g = canvas.getContext('2d')!;
    g.fillStyle = '#8B5CF6';
    g.fillRect(0, 0, 480, 360);
    return canvas.toDataURL('image/png');
  });
  return Buffer.from(dataUrl.split(',')[1]!, 'base64');
}

async function storedPicture(user: TestUser, channelId: string): Promise<string> {
  const path = `attachments/${channelId}/${randomUUID()}-quadro.png`;
  const { error } = await user.client.storage.from('uploads').upload(path, picture, { contentType: 'image/png', upsert: true });
  if (error) throw new Error(`upload: ${error.message}`);
  return user.client.storage.from('uploads').getPublicUrl(path).data.publicUrl;
}

const log = () => page.getByRole('log');
const distanceFromBottom = () => log().evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight);
const loaded = (image: Locator) => image.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0);

/** At the bottom now and still there a moment later, when late layout has had its chance. */
async function expectAtBottom(): Promise<void> {
  await expect.poll(distanceFromBottom, { timeout: 10_000 }).toBeLessThanOrEqual(4);
  await boundedLook('late layout moving the list off the bottom', 500);
  expect(await distanceFromBottom()).toBeLessThanOrEqual(4);
}

beforeAll(async () => {
  [mara, bia] = await createUsers(env, 'Mara Rola', 'Bia Rola');
  community = await seedCommunity(mara!, [bia!], 'Rolagem', ['longo']);
  page = (await openSignedIn(browser(), env, bia!)).page;
  picture = await drawPicture(page);
  const channel = community.channels.longo!;
  for (let i = 0; i < 36; i++) {
    const kind = i % 3;
    if (kind === 0) await insertMessage(mara, channel, `${i} ${LONG_TEXT}`);
    else if (kind === 1) await insertMessage(mara, channel, `${i} ${THREE_LINES}`);
    else await insertMessage(mara, channel, `${i} com imagem`, { attachment_url: await storedPicture(mara, channel), attachment_name: `quadro-${i}.png`, attachment_type: 'image/png' });
  }
  await insertMessage(mara, channel, 'a última, com imagem', { attachment_url: await storedPicture(mara, channel), attachment_name: 'quadro-final.png', attachment_type: 'image/png' });
}, 120_000);

it('opens a channel with long texts and images at its newest message', async () => {
  await openChannel(page, 'Rolagem', 'longo');
  const last = log().getByRole('img', { name: 'quadro-final.png' });
  await last.waitFor();
  await expect.poll(() => loaded(last), { timeout: 10_000 }).toBe(true);
  await expectAtBottom();
});

it('follows one’s own long message with an image to the bottom, and a new one from someone else', async () => {
  await page.locator('input[type=file]').setInputFiles({ name: 'meu-quadro.png', mimeType: 'image/png', buffer: picture });
  await page.getByPlaceholder('Conversar em #longo').fill(LONG_TEXT);
  await page.getByPlaceholder('Conversar em #longo').press('Enter');
  const mine = log().getByRole('img', { name: 'meu-quadro.png' });
  await mine.waitFor();
  await expect.poll(() => loaded(mine), { timeout: 10_000 }).toBe(true);
  await expectAtBottom();

  await insertMessage(mara, community.channels.longo!, THREE_LINES);
  await log().getByRole('article').filter({ hasText: 'terceira linha' }).last().waitFor();
  await expectAtBottom();
});

it('leaves the list where the user scrolled up to while heights above settle', async () => {
  await log().hover();
  await page.mouse.wheel(0, -1500);
  await expect.poll(distanceFromBottom).toBeGreaterThan(1000);
  // Images and text further up now get their real heights; none of it may pull the list down.
  await boundedLook('heights settling above pulling the list down', 800);
  expect(await distanceFromBottom()).toBeGreaterThan(1000);
});
