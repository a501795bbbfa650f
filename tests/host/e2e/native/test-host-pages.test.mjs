// The test build of the host serves a folder of built pages through the same routing as the compiled-in table,
// so other suites can run their journeys inside the host against their own backend.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Display, HostSession, repositoryRoot, run, testHostExecutable } from '../../harness/host-harness.mjs';

let display, host;

after(async () => {
  await host?.stop();
  await display?.stop();
});

test('a folder of pages given to the test host is what the windows show', async () => {
  display = await Display.start();
  host = await HostSession.start({ display, pagesDir: join(repositoryRoot, 'tests/host/fixtures/pages') });
  const main = await host.page('main');
  assert.equal(await main.evaluate('document.body.textContent.trim()'), 'main shell');
  await main.evaluate(`window.__KIVORO__.invoke('webview.create', { label: 'overlay', url: '/overlay/' })`);
  const overlay = await host.page('overlay');
  assert.equal(await overlay.evaluate('document.body.textContent.trim()'), 'overlay shell');
  await overlay.close();
  await main.close();
});

test('pages without a main shell stop the host with the fatal configuration message', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'kivoro-no-shell-'));
  writeFileSync(join(folder, 'other.html'), '<!doctype html>');
  const result = await run(testHostExecutable, [], { ...process.env, KIVORO_TEST_PAGES_DIR: folder, QTWEBENGINE_DISABLE_SANDBOX: '1' });
  rmSync(folder, { recursive: true, force: true });
  assert.notEqual(result.code, 0);
  assert.match(result.stderr, /^fatal: error while building the configuration: the asset table has no \/index\.html$/m);
});
