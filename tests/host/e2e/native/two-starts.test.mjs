// Starting the program twice with one profile folder gives two independent main windows, both reading and
// writing the one stored session and settings, nothing lost when either writes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Display, HostSession, waitFor } from '../../harness/host-harness.mjs';

let display, home, host;

before(async () => {
  display = await Display.start();
  home = mkdtempSync(join(tmpdir(), 'kivoro-two-starts-'));
});

after(async () => {
  await host?.stop();
  await display?.stop();
  rmSync(home, { recursive: true, force: true });
});

const storage = (page) => page.evaluate('JSON.stringify(Object.fromEntries(Object.entries(localStorage).sort()))').then(JSON.parse);

test('a second start opens its own main window on the same stored settings; both keep what they write', async () => {
  host = await HostSession.start({ display, home });
  const first = await host.page('main');
  await first.evaluate(`localStorage.setItem('kivoro.first', 'um')`);

  const again = await host.startAgain();
  assert.equal(again.code, 0, again.stderr);
  const second = await host.page('main', { except: [first] });
  assert.deepEqual(await storage(second), { 'kivoro.first': 'um' });
  await second.evaluate(`localStorage.setItem('kivoro.second', 'dois')`);
  await first.evaluate(`localStorage.setItem('kivoro.first', 'um de novo')`);

  // Independent: each group sees only its own windows, and events stay inside it.
  assert.deepEqual(await second.evaluate(`window.__KIVORO__.invoke('window.list')`), ['main']);
  await first.evaluate(`(async () => {
    window.__pings = 0;
    window.__marked = false;
    await window.__KIVORO__.listen('host-test-ping', () => window.__pings++);
    await window.__KIVORO__.listen('host-test-marker', () => (window.__marked = true));
  })()`);
  await second.evaluate(`window.__KIVORO__.emit('host-test-ping', {})`);
  await first.evaluate(`window.__KIVORO__.emit('host-test-marker', {})`);
  await waitFor('the marker in the first window', () => first.evaluate('window.__marked'));
  assert.equal(await first.evaluate('window.__pings'), 0);

  // Closing the second window leaves the first one and the process running.
  await second.evaluate(`window.__KIVORO__.invoke('window.close', { label: 'main' }) && true`).catch(() => {});
  await waitFor('the second window to close', async () => (await host.targets()).length === 1);
  assert.equal(host.child.exitCode, null);
  assert.equal(await first.evaluate(`localStorage.getItem('kivoro.second')`), 'dois');

  await first.close();
  await second.close().catch(() => {});
  await host.stop();
  assert.deepEqual(await host.exit, { code: 0, signal: null });

  host = await HostSession.start({ display, home });
  assert.deepEqual(await storage(await host.page('main')), { 'kivoro.first': 'um de novo', 'kivoro.second': 'dois' });
});

test('a start after one that was killed takes the profile over', async () => {
  host.child.kill('SIGKILL');
  await host.exit;
  host = await HostSession.start({ display, home });
  const page = await host.page('main');
  assert.equal(await page.evaluate(`localStorage.getItem('kivoro.second')`), 'dois');
  const again = await host.startAgain();
  assert.equal(again.code, 0, again.stderr);
  await host.page('main', { except: [page] });
});
