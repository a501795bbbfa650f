// The .deb made by CPack holds the program, its desktop entry and its icons, and the program it installs
// starts on its own: the pages come from inside the executable.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, existsSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Display, HostSession, buildDir, run } from '../../harness/host-harness.mjs';

const scratch = mkdtempSync(join(tmpdir(), 'kivoro-package-'));
let display, host;

after(async () => {
  await host?.stop();
  await display?.stop();
  rmSync(scratch, { recursive: true, force: true });
});

test('the package installs a program that starts and shows its pages', async () => {
  const packed = await run('cpack', ['-G', 'DEB', '-B', scratch, '--config', join(buildDir, 'CPackConfig.cmake')]);
  assert.equal(packed.code, 0, packed.stderr + packed.stdout);
  const deb = readdirSync(scratch).find((name) => name.endsWith('.deb'));
  assert.ok(deb, 'a .deb was made');

  const info = await run('dpkg-deb', ['-f', join(scratch, deb), 'Package', 'Version', 'Depends']);
  assert.match(info.stdout, /Package: kivoro\nVersion: 0\.2\.3\nDepends: .*libqt6webenginecore6-bin/);
  assert.match(info.stdout, /Depends: .*fonts-noto-color-emoji/);

  const root = join(scratch, 'root');
  assert.equal((await run('dpkg-deb', ['-x', join(scratch, deb), root])).code, 0);
  const desktop = readFileSync(join(root, 'usr/share/applications/app.kivoro.desktop.desktop'), 'utf8');
  assert.match(desktop, /^Exec=kivoro$/m);
  assert.match(desktop, /^Icon=app\.kivoro\.desktop$/m);
  for (const size of [16, 32, 128, 256])
    assert.ok(existsSync(join(root, `usr/share/icons/hicolor/${size}x${size}/apps/app.kivoro.desktop.png`)), `${size} px icon`);

  display = await Display.start();
  host = await HostSession.start({ display, executable: join(root, 'usr/bin/kivoro') });
  const main = await host.page('main');
  assert.equal(await main.evaluate(`window.__KIVORO__.invoke('app.version')`), '0.2.3');
  await main.close();
});
