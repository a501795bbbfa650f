// The sign-up journey inside the real desktop host (its Chromium 102 engine, its scheme, its bridge).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { waitFor } from '../../harness/host-harness.mjs';
import { nodeClient } from '../../../e2e/harness/users';
import { startHostWorld, type HostWorld } from './host-world';
import { InHostPage } from './in-host-page';

const alertText = (page: InHostPage) => page.evaluate<string>(`document.querySelector('[role=alert]')?.textContent?.trim() ?? ''`);

const scratch = mkdtempSync(join(tmpdir(), 'kivoro-sign-up-'));
let world: HostWorld | undefined;

beforeAll(async () => {
  world = await startHostWorld(scratch);
});

afterAll(async () => {
  await world?.stop();
  rmSync(scratch, { recursive: true, force: true });
});

it('signs up with a name inside the host and lands on the main screen without the name prompt', async () => {
  const page = new InHostPage(await world!.host.page('main'));
  expect(await page.evaluate('navigator.userAgent')).toMatch(/Chrome\/\d+/);
  expect(await page.evaluate('location.origin')).toBe('kivoro://app');
  await page.waitFor('heading', 'Kivoro');
  await page.expectAccessible('sign-in screen in the host');

  const email = `ana.${Date.now()}@kivoro.test`;
  await page.press('button', 'Prefere usar senha?');
  await page.type('Seu nome', 'Ana');
  await page.type('Seu e-mail', email);
  await page.type('Senha', 'senha-forte-1');
  await page.press('button', 'Criar conta');

  await waitFor('the main screen or an error line', async () => (await page.exists('button', 'Configurações')) || (await alertText(page)), {
    timeout: 20_000,
    interval: 100,
  });
  expect(await alertText(page)).toBe('');
  expect(await page.exists('dialog', 'Como quer ser chamado?')).toBe(false);
  await page.expectAccessible('main screen in the host');
  expect(await page.evaluate(`getComputedStyle(document.querySelector('header[data-drag-region]')).backgroundColor`)).toBe(
    'rgb(11, 11, 15)',
  );

  const client = nodeClient(world!.env);
  const { data: signIn } = await client.auth.signInWithPassword({ email, password: 'senha-forte-1' });
  const { data } = await client.from('profiles').select('username').eq('id', signIn.user!.id).single();
  expect(data).toEqual({ username: 'Ana' });
});
