// The update flow of the test build of the host against a local HTTPS server whose certificate comes from a CA
// made here: 204 means no update, a tampered setup program is refused and never run, a signed one (inside a
// ZIP) is started with the program to replace, the process to wait for and the current arguments, takes along no
// descriptor but the standard streams, and the host ends with code 0 and its engine's helpers with it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:https';
import { mkdtempSync, readFileSync, writeFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Display, HostSession, descendantsOf, isRunning, openDescriptors, run, testHostExecutable, waitFor } from '../../harness/host-harness.mjs';
import { boundedLook, within } from '../../../lib/waits.mjs';

let scratch, display, server, port, host, main, setupPid;
let routes = {};

async function must(command, args, options) {
  const result = await run(command, args, options);
  if (result.code !== 0) throw new Error(`${command} ${args.join(' ')} failed: ${result.stderr}`);
  return result;
}

async function makeCertificates(folder) {
  const path = (name) => join(folder, name);
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  await must('openssl', ['req', '-x509', ...ec, '-keyout', path('ca.key'), '-out', path('ca.pem'), '-days', '1', '-subj', '/CN=Kivoro Test CA',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign']);
  await must('openssl', ['req', ...ec, '-keyout', path('server.key'), '-out', path('server.csr'), '-subj', '/CN=127.0.0.1']);
  writeFileSync(path('server.ext'), 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n');
  await must('openssl', ['x509', '-req', '-in', path('server.csr'), '-CA', path('ca.pem'), '-CAkey', path('ca.key'), '-CAcreateserial',
    '-out', path('server.pem'), '-days', '1', '-extfile', path('server.ext')]);
}

async function sign(file) {
  await must('minisign', ['-S', '-s', join(scratch, 'release.key'), '-m', file, '-x', `${file}.minisig`, '-t', 'kivoro update test']);
  return readFileSync(`${file}.minisig`).toString('base64');
}

const manifest = (url, signature) => JSON.stringify({
  version: '0.3.0', notes: 'Correções', pub_date: '2026-12-16T10:00:00Z',
  platforms: { 'linux-x86_64': { url, signature } },
});

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'kivoro-update-e2e-'));
  await makeCertificates(scratch);
  await must('minisign', ['-G', '-W', '-p', join(scratch, 'release.pub'), '-s', join(scratch, 'release.key')]);

  server = createServer({ key: readFileSync(join(scratch, 'server.key')), cert: readFileSync(join(scratch, 'server.pem')) }, (request, response) => {
    const route = routes[request.url];
    if (!route) { response.writeHead(404).end(); return; }
    response.writeHead(route.status ?? 200, route.type ? { 'content-type': route.type } : {});
    response.end(route.body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  port = server.address().port;

  display = await Display.start();
  host = await HostSession.start({
    display,
    executable: testHostExecutable,
    args: ['--kept-argument'],
    env: {
      KIVORO_TEST_UPDATE_ENDPOINT: `https://127.0.0.1:${port}/latest.json`,
      KIVORO_TEST_UPDATE_PUBLIC_KEY: readFileSync(join(scratch, 'release.pub')).toString('base64'),
      KIVORO_TEST_CA_BUNDLE: join(scratch, 'ca.pem'),
    },
  });
  main = await host.page('main');
});

after(async () => {
  if (setupPid && isRunning(setupPid)) process.kill(setupPid, 'SIGTERM');
  await main?.close().catch(() => {});
  await host?.stop();
  await display?.stop();
  server?.close();
  rmSync(scratch, { recursive: true, force: true });
});

test('"204 No Content" from the endpoint means no update', async () => {
  routes = { '/latest.json': { status: 204 } };
  assert.deepEqual(await main.settle(`window.__KIVORO__.invoke('updater.check')`), { value: null });
});

test('a tampered setup program is refused and never run; a signed one is installed and ends the host', async () => {
  const marker = join(scratch, 'setup-ran');
  const setup = join(scratch, 'kivoro-setup.sh');
  // It stays, as the real one does while it waits: whatever it was handed would keep the old engine's helpers.
  writeFileSync(setup, `#!/bin/sh\necho $$ > '${marker}.pid'\nprintf '%s\\n' "$@" > '${marker}'\nexec sleep 600\n`);
  const signature = await sign(setup);

  routes = {
    '/latest.json': { body: manifest(`https://127.0.0.1:${port}/tampered.sh`, signature), type: 'application/json' },
    '/tampered.sh': { body: `${readFileSync(setup, 'utf8')}echo extra\n` },
  };
  const offer = await main.evaluate(`window.__KIVORO__.invoke('updater.check')`);
  assert.equal(offer.version, '0.3.0');
  assert.equal(offer.notes, 'Correções');
  const refused = await main.settle(`window.__KIVORO__.invoke('updater.downloadAndInstall')`);
  assert.equal(typeof refused.rejected, 'string');
  assert.match(refused.rejected, /signature does not verify/);
  await boundedLook('the tampered program running', 300);
  assert.equal(existsSync(marker), false, 'the tampered program ran');
  assert.equal(await main.evaluate('1 + 1'), 2, 'the host keeps running after a refused update');

  const archive = join(scratch, 'kivoro-setup.zip');
  await must('python3', ['-m', 'zipfile', '-c', archive, setup]);
  routes = {
    '/latest.json': { body: manifest(`https://127.0.0.1:${port}/kivoro-setup.zip`, await sign(archive)), type: 'application/json' },
    '/kivoro-setup.zip': { body: readFileSync(archive) },
  };
  assert.equal((await main.evaluate(`window.__KIVORO__.invoke('updater.check')`)).version, '0.3.0');
  const helpers = descendantsOf(host.pid());
  assert.ok(helpers.length > 0, 'the engine runs helper processes');
  await main.evaluate(`window.__KIVORO__.invoke('updater.downloadAndInstall') && true`).catch(() => {});
  const exit = await within(host.exit, 15000);
  assert.ok(exit, 'the host ended after starting the setup program');
  assert.equal(exit.code, 0);
  const argumentsSeen = await waitFor('the setup program', () => existsSync(marker) && readFileSync(marker, 'utf8'));
  assert.deepEqual(argumentsSeen.trim().split('\n'), ['--target', testHostExecutable, '--wait-pid', String(host.pid()), '--', '--kept-argument']);
  setupPid = Number(readFileSync(`${marker}.pid`, 'utf8'));
  await waitFor('the setup program to wait', () => readFileSync(`/proc/${setupPid}/cmdline`, 'utf8').startsWith('sleep'));
  assert.deepEqual(Object.keys(openDescriptors(setupPid)), ['0', '1', '2']);
  await waitFor('the old engine helpers to end', () => helpers.every((pid) => !isRunning(pid)));
});
