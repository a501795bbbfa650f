// An image attachment opens at full size inside the host (whose engine drops window.open), closes by
// Escape or a click, and goes to the system browser through the host's link opener on request.
import { randomUUID } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { waitFor } from '../../harness/host-harness.mjs';
import { REPO_ROOT } from '../../../e2e/harness/paths';
import { createUser } from '../../../e2e/harness/users';
import { insertMessage, seedCommunity } from '../../../e2e/messaging/support';
import { COMPILED_IN_BACKEND, signInHostPage, startHostWorld, type HostWorld } from './host-world';
import type { InHostPage } from './in-host-page';

const scratch = mkdtempSync(join(tmpdir(), 'kivoro-image-viewer-'));
let world: HostWorld | undefined;
let page: InHostPage;
let imageUrl: string;

beforeAll(async () => {
  world = await startHostWorld(scratch);
  const ana = await createUser(world.env, 'Ana');
  const community = await seedCommunity(ana, [], 'Fotos', ['geral']);
  const channel = community.channels.geral!;
  // A 256 × 256 picture, larger than the message list shows it.
  const path = `attachments/${channel}/${randomUUID()}-foto.png`;
  const upload = await ana.client.storage
    .from('uploads')
    .upload(path, readFileSync(join(REPO_ROOT, 'icons/256x256.png')), { contentType: 'image/png', upsert: true });
  if (upload.error) throw new Error(`upload: ${upload.error.message}`);
  // The address the pages' own upload would store: the compiled-in backend, which the proxy serves.
  imageUrl = new URL(`/storage/v1/object/public/uploads/${path}`, COMPILED_IN_BACKEND).href;
  await insertMessage(ana, channel, '', { attachment_url: imageUrl, attachment_name: 'foto.png', attachment_type: 'image/png' });

  page = await signInHostPage(world.host, ana);
  await page.press('button', 'Fotos');
  await page.press('button', 'geral');
  await page.waitFor('link', 'foto.png');
});

afterAll(async () => {
  await world?.stop();
  rmSync(scratch, { recursive: true, force: true });
});

const viewer = () =>
  page.evaluate<{ width: number; height: number; windowWidth: number; windowHeight: number; imageWidth: number } | null>(`(() => {
    const dialog = document.querySelector('[role=dialog][aria-label="foto.png"]');
    if (!dialog) return null;
    const box = dialog.getBoundingClientRect();
    const image = dialog.querySelector('img');
    return { width: box.width, height: box.height, windowWidth: innerWidth, windowHeight: innerHeight, imageWidth: image.complete ? image.naturalWidth : 0 };
  })()`);

it('opens the image over the whole window and closes it with Escape or a click', async () => {
  await page.press('link', 'foto.png');
  const shown = await waitFor('the loaded image in the viewer', async () => ((await viewer())?.imageWidth ? viewer() : null));
  // The whole window, not the message row it was opened from.
  expect({ width: shown!.width, height: shown!.height, image: shown!.imageWidth }).toEqual({ width: shown!.windowWidth, height: shown!.windowHeight, image: 256 });
  expect((await world!.host.targets()).length).toBe(1);
  await page.expectAccessible('image viewer in the host');

  await page.key('Escape', 27);
  await waitFor('the viewer to close on Escape', async () => (await viewer()) === null);

  await page.press('link', 'foto.png');
  await page.waitFor('dialog', 'foto.png');
  await page.press('dialog', 'foto.png');
  await waitFor('the viewer to close on a click', async () => (await viewer()) === null);
});

it('"Abrir no navegador" hands the image to the system browser and keeps the viewer open', async () => {
  await page.press('link', 'foto.png');
  await page.press('button', 'Abrir no navegador');
  const opened = await waitFor('the system handler', () => existsSync(world!.openedLog) && readFileSync(world!.openedLog, 'utf8'));
  expect(opened).toBe(`${imageUrl}\n`);
  expect(await page.exists('dialog', 'foto.png')).toBe(true);
  await page.press('button', 'Fechar imagem');
  await waitFor('the viewer to close', async () => (await viewer()) === null);
});
