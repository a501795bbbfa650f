// The message view while its backend goes away and comes back. This spec runs its own local
// backend (and pages built against it) because it stops that backend mid-test.
import { rm } from 'node:fs/promises';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { createUsers, type E2eEnvironment, inject, LocalBackend, openSignedIn, type TestUser, useBrowser } from '../harness';
import { buildPages } from '../harness/pages';
import { serveStatic, type StaticServer } from '../harness/static-server';
import { insertMessage, openChannel, seedCommunity, type Community } from './support';

const browser = useBrowser();

let backend: LocalBackend;
let pagesDir = '';
let pages: StaticServer;
let env: E2eEnvironment;
let ana: TestUser, bia: TestUser;
let community: Community;

beforeAll(async () => {
  backend = await LocalBackend.start();
  pagesDir = await buildPages(backend.url);
  pages = await serveStatic(pagesDir);
  // Same key as the shared backend: both come from the settings file.
  env = { ...inject('kivoro'), appUrl: pages.url, backendUrl: backend.url, pagesDir };
  [ana, bia] = await createUsers(env, 'Ana', 'Bia');
  community = await seedCommunity(ana!, [bia!], 'Volta', ['geral']);
}, 240_000);

afterAll(async () => {
  await pages?.stop();
  await backend?.dispose();
  if (pagesDir) await rm(pagesDir, { recursive: true, force: true });
});

it('shows "Reconectando…" while the backend is down and loses nothing once it is back', async () => {
  const { page } = await openSignedIn(browser(), env, bia!);
  await openChannel(page, 'Volta', 'geral');
  await insertMessage(ana!, community.channels.geral!, 'antes da queda');
  const message = (text: string) => page.getByRole('log').getByRole('article').filter({ hasText: text });
  const note = page.getByRole('status').filter({ hasText: 'Reconectando…' });
  await message('antes da queda').waitFor();

  await backend.stop();
  await note.waitFor({ timeout: 30_000 });
  await backend.start();
  // Written before the page has its channel back: it must arrive with the reloaded history.
  await insertMessage(ana!, community.channels.geral!, 'escrita na volta');
  await message('escrita na volta').waitFor({ timeout: 45_000 });
  await note.waitFor({ state: 'detached', timeout: 45_000 });
  await insertMessage(ana!, community.channels.geral!, 'depois da volta');
  await message('depois da volta').waitFor();
  for (const text of ['antes da queda', 'escrita na volta', 'depois da volta']) expect(await message(text).count()).toBe(1);
}, 150_000);
