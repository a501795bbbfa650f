// The sign-up journey inside the real desktop host (its Chromium 102 engine, its scheme, its bridge).
import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { Display, HostSession, waitFor } from '../../host/harness/host-harness.mjs';
import { LocalBackend } from '../../lib/local-backend.mjs';
import { REPO_ROOT } from '../harness/paths';
import { nodeClient } from '../harness/users';
import { InHostPage } from './in-host-page';
import { startLoopbackProxy, type LoopbackProxy } from './loopback-proxy';

const alertText = (page: InHostPage) => page.evaluate<string>(`document.querySelector('[role=alert]')?.textContent?.trim() ?? ''`);

let display: Display | undefined;
let backend: LocalBackend | undefined;
let host: HostSession | undefined;
let proxy: LoopbackProxy | undefined;

beforeAll(async () => {
  display = await Display.start();
  backend = await LocalBackend.start();
  // The compiled-in pages address the settings' backend; a proxy in front of the engine sends
  // that address to this test's backend, so no fixed port is ever taken.
  const compiledIn = new URL(JSON.parse(readFileSync(`${REPO_ROOT}/settings.json`, 'utf8')).backendUrl as string);
  proxy = await startLoopbackProxy(compiledIn, new URL(backend.url));
  // The harness is plain JavaScript; its options object is wider than what its defaults suggest.
  const startHost = HostSession.start as (options: object) => Promise<HostSession>;
  host = await startHost({
    display,
    env: {
      QTWEBENGINE_CHROMIUM_FLAGS: `--use-fake-device-for-media-stream --proxy-server=${proxy.url} --proxy-bypass-list=<-loopback>`,
    },
  });
});

afterAll(async () => {
  await host?.stop();
  await proxy?.stop();
  await backend?.dispose();
  await display?.stop();
});

it('signs up with a name inside the host and lands on the main screen without the name prompt', async () => {
  const page = new InHostPage(await host!.page('main'));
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

  const client = nodeClient({ backendUrl: backend!.url, publishableKey: backend!.publishableKey, appUrl: '', mailboxDir: '', pagesDir: '' });
  const { data: signIn } = await client.auth.signInWithPassword({ email, password: 'senha-forte-1' });
  const { data } = await client.from('profiles').select('username').eq('id', signIn.user!.id).single();
  expect(data).toEqual({ username: 'Ana' });
});
