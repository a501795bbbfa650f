// Self-updates inside the real host: the test host's endpoint and release key point at this file's own local
// backend, whose storage serves the manifest and the setup programs (published with the service key, as the
// release script does), through a small front that can also answer "204 No Content" and hold a download.
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { HostSession, buildDir, descendantsOf, isRunning, openDescriptors, run, testHostExecutable, waitFor } from '../../harness/host-harness.mjs';
import { REPO_ROOT } from '../../../e2e/harness/paths';
import { createUser } from '../../../e2e/harness/users';
import { signInHostPage, startHostWorld, type HostWorld } from './host-world';
import { InHostPage } from './in-host-page';

const scratch = mkdtempSync(join(tmpdir(), 'kivoro-updates-'));
const key = (name: string) => join(scratch, `${name}.key`);
const publicKeySetting = (name: string) => readFileSync(join(scratch, `${name}.pub`)).toString('base64');
const marker = join(scratch, 'setup-ran');
// The host the setup program replaces lives in the scratch folder, never in the build folder.
const installedHost = join(scratch, 'bin', 'kivoro');

let world: HostWorld | undefined;
let front: Server | undefined;
let frontUrl = '';
let endpointMode: 'backend' | 'no-content' | 'failing' = 'backend';
let endpointRequests = 0;
let releaseDownload: () => void = () => {};
let downloadGate: Promise<void> = Promise.resolve();

function sign(file: string, keyName: string): string {
  execFileSync('minisign', ['-S', '-s', key(keyName), '-m', file, '-x', `${file}.minisig`, '-t', 'kivoro update test']);
  return readFileSync(`${file}.minisig`).toString('base64');
}

async function publish(name: string, body: Buffer | string, type: string): Promise<void> {
  const serviceKey = readFileSync(join(world!.backend.dataDir, 'service_role_key'), 'utf8').trim();
  const response = await fetch(`${world!.backend.url}/storage/v1/object/uploads/releases/${name}`, {
    method: 'POST',
    headers: { authorization: `Bearer ${serviceKey}`, apikey: serviceKey, 'x-upsert': 'true', 'content-type': type },
    body: typeof body === 'string' ? body : new Uint8Array(body),
  });
  expect(response.status, await response.text()).toBe(200);
}

/** A manifest with one entry under the plain target name (no package kind), pointing at the front's download. */
function publishManifest(version: string, setupName: string, signature: string): Promise<void> {
  const entry = { url: `${frontUrl}/download/${setupName}`, signature };
  return publish('latest.json', JSON.stringify({ version, notes: 'Correções', platforms: { 'linux-x86_64': entry } }), 'application/json');
}

async function publishSetupProgram(name: string, keyName: string): Promise<string> {
  const file = join(scratch, name);
  writeFileSync(file, `#!/bin/sh\nprintf '%s\\n' "$@" > '${marker}'\n`, { mode: 0o755 });
  const signature = sign(file, keyName);
  await publish(name, readFileSync(file), 'application/octet-stream');
  return signature;
}

function startFront(): Promise<void> {
  front = createServer(async (request, response) => {
    if (!world) return void response.writeHead(503).end();
    const stored = (name: string) => fetch(`${world!.backend.url}/storage/v1/object/public/uploads/releases/${name}`);
    if (request.url === '/latest.json') {
      endpointRequests += 1;
      if (endpointMode === 'no-content') return void response.writeHead(204).end();
      if (endpointMode === 'failing') return void response.writeHead(503).end('indisponível');
      const answer = await stored('latest.json');
      response.writeHead(answer.status, { 'content-type': 'application/json' }).end(Buffer.from(await answer.arrayBuffer()));
    } else if (request.url?.startsWith('/download/')) {
      await downloadGate;
      const answer = await stored(request.url.slice('/download/'.length));
      response.writeHead(answer.status).end(Buffer.from(await answer.arrayBuffer()));
    } else {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) =>
    front!.listen(0, '127.0.0.1', () => {
      frontUrl = `http://127.0.0.1:${(front!.address() as AddressInfo).port}`;
      resolve();
    }),
  );
}

const updateEnvironment = () => ({
  KIVORO_TEST_UPDATE_ENDPOINT: `${frontUrl}/latest.json`,
  KIVORO_TEST_UPDATE_PUBLIC_KEY: publicKeySetting('release'),
});

// The harness is plain JavaScript: these are the parts of a session it sets up on the fly.
const exitOf = (session: HostSession) => (session as unknown as { exit: Promise<{ code: number }> }).exit;
const startHost = HostSession.start as (options: object) => Promise<HostSession>;

const bannerText = (page: InHostPage) =>
  page.evaluate<string>(`document.querySelector('[aria-label="Atualização disponível"]')?.textContent?.replace(/\\s+/g, ' ').trim() ?? ''`);
const updatesSectionText = (page: InHostPage) =>
  page.evaluate<string>(`document.querySelector('section[aria-label="ATUALIZAÇÕES"]')?.textContent?.replace(/\\s+/g, ' ').trim() ?? ''`);

async function waitForText(what: string, read: () => Promise<string>, expected: string | RegExp, timeout = 20_000): Promise<void> {
  let last = '';
  await waitFor(
    `${what} to read ${expected}`,
    async () => {
      last = await read();
      return typeof expected === 'string' ? last.includes(expected) : expected.test(last);
    },
    { timeout, interval: 100 },
  ).catch(() => {
    throw new Error(`${what}: expected ${expected}, last saw "${last}"`);
  });
}

beforeAll(async () => {
  for (const name of ['release', 'other']) execFileSync('minisign', ['-G', '-W', '-p', join(scratch, `${name}.pub`), '-s', key(name)]);
  mkdirSync(join(scratch, 'bin'));
  copyFileSync(testHostExecutable, installedHost);
  await startFront();
  // The front answers only once the world (and so the backend) exists; the host's first check may fail before.
  world = await startHostWorld(scratch, [], { executable: installedHost, env: updateEnvironment(), args: ['--kept-argument'] });
});

afterAll(async () => {
  releaseDownload();
  await world?.stop();
  front?.close();
  rmSync(scratch, { recursive: true, force: true });
});

describe('updates in the running program', () => {
  let page: InHostPage;
  const row = 'VERSÃO ATUAL 0.2.3 (mais recente)';

  async function openSettings(): Promise<void> {
    await page.press('button', 'Configurações');
    await page.waitFor('dialog', 'Configurações');
  }
  async function closeSettings(): Promise<void> {
    await page.key('Escape', 27);
    await waitFor('the settings dialog to close', async () => !(await page.exists('dialog', 'Configurações')));
  }
  /** Presses the version row and waits until that check has ended (the row is back, or the offer replaced it). */
  async function checkFromRow(): Promise<void> {
    const before = endpointRequests;
    await page.press('button', row);
    await waitFor('the check to reach the endpoint', async () => endpointRequests > before);
    await waitFor('the check to end', async () => !(await updatesSectionText(page)).includes('Verificando…'));
  }
  /** Dismisses the shown offer and asks again from the settings row, which then names the offered version. */
  async function dismissAndCheckAgain(version: string): Promise<void> {
    await page.press('button', 'Ignorar por agora');
    await openSettings();
    await checkFromRow();
    await waitForText('the updates section', () => updatesSectionText(page), `Versão ${version} disponível`);
    await closeSettings();
  }

  it('an equal version, a 204 answer and a failing check offer nothing; a newer one shows the banner', async () => {
    const equalSignature = await publishSetupProgram('equal-setup', 'release');
    await publishManifest('0.2.3', 'equal-setup', equalSignature);
    page = await signInHostPage(world!.host, await createUser(world!.env, 'Ana'));
    await openSettings();
    await waitForText('the updates section', () => updatesSectionText(page), `ATUALIZAÇÕES ${row}`);
    expect(await bannerText(page)).toBe('');

    endpointMode = 'no-content';
    await checkFromRow();
    expect(await updatesSectionText(page)).toBe(`ATUALIZAÇÕES ${row}`);

    endpointMode = 'failing';
    await checkFromRow();
    await waitForText('the updates section', () => updatesSectionText(page), `ATUALIZAÇÕES ${row} Não deu pra verificar agora.`);
    expect(await bannerText(page)).toBe('');

    endpointMode = 'backend';
    await publishManifest('0.3.0', 'equal-setup', equalSignature);
    await checkFromRow();
    await waitForText('the banner', () => bannerText(page), 'Nova versão disponível: 0.3.0.');
    expect(await updatesSectionText(page)).toBe('ATUALIZAÇÕES Versão 0.3.0 disponível — use o aviso no topo pra instalar.');
    await closeSettings();
    await page.expectAccessible('main screen with the update banner');
  });

  it('"Ignorar por agora" hides the banner until the settings row finds the update again', async () => {
    await page.press('button', 'Ignorar por agora');
    expect(await bannerText(page)).toBe('');
    await openSettings();
    await checkFromRow();
    await waitForText('the banner', () => bannerText(page), 'Nova versão disponível: 0.3.0.');
    await closeSettings();
  });

  it('a setup program signed with another key is never run; the banner says so and stays', async () => {
    await publishManifest('0.3.0', 'foreign-setup', await publishSetupProgram('foreign-setup', 'other'));
    await dismissAndCheckAgain('0.3.0');
    await page.press('button', 'Atualizar e reiniciar');
    await waitForText('the banner', () => bannerText(page), 'Nova versão disponível: 0.3.0. A atualização falhou. Tente de novo.');
    expect(existsSync(marker)).toBe(false);
    await page.waitFor('button', 'Atualizar e reiniciar');
  });

  it('"Atualizar e reiniciar" reads "Instalando…", runs the signed setup program and the program ends', async () => {
    await publishManifest('0.3.0', 'signed-setup', await publishSetupProgram('signed-setup', 'release'));
    await dismissAndCheckAgain('0.3.0');
    downloadGate = new Promise((resolve) => (releaseDownload = resolve));
    await page.press('button', 'Atualizar e reiniciar');
    await page.waitFor('button', 'Instalando…');
    expect(await page.evaluate(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Instalando…').disabled`)).toBe(true);
    expect(await page.evaluate(`document.querySelector('button[aria-label="Ignorar por agora"]').disabled`)).toBe(true);

    const pid = world!.host.pid();
    releaseDownload();
    const exit = await exitOf(world!.host);
    expect(exit.code).toBe(0);
    const seen = await waitFor('the setup program', () => existsSync(marker) && readFileSync(marker, 'utf8'));
    expect(seen.trim().split('\n')).toEqual(['--target', installedHost, '--wait-pid', String(pid), '--', '--kept-argument']);
  });
});

/** The compressed executable after the marker line of a setup program. */
function payloadOf(setupProgram: string): Buffer {
  const bytes = readFileSync(setupProgram);
  const marker = Buffer.from('\n__KIVORO_PAYLOAD__\n');
  return bytes.subarray(bytes.indexOf(marker) + marker.length);
}

/** Processes running the installed program that the setup program started (no child of this test). */
function installedProcesses(): number[] {
  return readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .filter((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/exe`) === installedHost;
      } catch {
        return false;
      }
    })
    .map(Number);
}

describe('the release script', () => {
  let host: HostSession | undefined;
  afterAll(async () => {
    // The new version runs in the old one's home: it ends, helpers and all, before that home is removed.
    const installed = installedProcesses();
    const everyProcess = [...installed, ...installed.flatMap((pid) => descendantsOf(pid))];
    for (const pid of installed) process.kill(pid, 'SIGTERM');
    await waitFor('the new version to end', () => everyProcess.every((pid) => !isRunning(pid)), { timeout: 30_000, interval: 100 });
    await host?.stop();
  });

  it('publishes a release that the running program installs and starts', { timeout: 1_200_000 }, async () => {
    const released = await run(
      join(REPO_ROOT, 'scripts/release.sh'),
      ['--version', '0.2.4', '--notes', 'Teste', '--secret-key', key('release'), '--backend', world!.backend.url,
        '--service-key-file', join(world!.backend.dataDir, 'service_role_key'), '--build-dir', join(buildDir, 'release-e2e')],
      { ...process.env, KIVORO_BUILD_DIR: buildDir },
    );
    expect(released.code, released.stdout + released.stderr).toBe(0);
    endpointMode = 'backend';

    host = await startHost({ display: world!.display, executable: installedHost, env: updateEnvironment(), args: ['--kept-argument'] });
    const page = new InHostPage(await host.page('main'));
    await waitForText('the banner', () => bannerText(page), 'Nova versão disponível: 0.2.4.');
    const oldHelpers = descendantsOf(host.pid());
    expect(oldHelpers.length).toBeGreaterThan(0);
    // Pipes and sockets are known by their inode: none of the old program's may reach the new one, but for the
    // standard streams (this test's own pipes), which the setup program and the new version are meant to keep.
    const oldChannels = new Set(
      Object.entries(openDescriptors(host.pid()))
        .filter(([fd, target]) => Number(fd) > 2 && /^(socket|pipe):/.test(target))
        .map(([, target]) => target),
    );
    await page.press('button', 'Atualizar e reiniciar');
    expect((await exitOf(host)).code).toBe(0);

    // The setup program put the release in place of the running program and started it, same arguments. (Its
    // engine cannot take the same debugging port again right away, so it is watched from outside.)
    const release = execFileSync('gzip', ['-dc'], { input: payloadOf(join(buildDir, 'release-e2e/kivoro-0.2.4-linux-x86_64-setup')) });
    await waitFor('the release in place of the program', () => readFileSync(installedHost).equals(release), { timeout: 60_000, interval: 250 });
    const [pid] = await waitFor('the new version running', () => installedProcesses().length > 0 && installedProcesses(), { timeout: 60_000, interval: 250 });
    expect(readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').slice(1, -1)).toEqual(['--kept-argument']);

    // Nothing of the old program stays: its engine's helpers have ended, and the new one holds none of its
    // descriptors (the old debugging socket among them).
    await waitFor('the old engine helpers to end', () => oldHelpers.every((helper) => !isRunning(helper)), { timeout: 30_000, interval: 250 });
    expect(Object.values(openDescriptors(pid)).filter((target) => oldChannels.has(target))).toEqual([]);
  });
});
