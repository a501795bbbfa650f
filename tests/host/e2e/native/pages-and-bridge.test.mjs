// The real host under Xvfb with a window manager: pages from the asset table, the bridge in both windows,
// events between them, the overlay's window properties, drag regions, the link opener, notifications, storage
// that survives a restart, and the process ending with the main window.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  Display, HostSession, fakeSystemHandler, run, startNotificationService, startSessionBus, waitFor,
} from '../../harness/host-harness.mjs';
import { doublePressWithPointer, dragWithPointer } from '../../harness/pointer.mjs';
import { boundedLook, settledValue, within } from '../../../lib/waits.mjs';

let display, bus, notifications, host, main, overlay, handler, scratch;

const overlayOptions = {
  label: 'overlay', url: '/overlay/', title: 'Kivoro overlay test', width: 280, height: 200, x: 900, y: 120,
  alwaysOnTop: true, decorations: false, transparent: true, skipTaskbar: true, resizable: false, shadow: false, focus: false,
};

async function startHost(home) {
  return HostSession.start({
    display,
    home,
    env: { PATH: `${handler.path}:${process.env.PATH}`, DBUS_SESSION_BUS_ADDRESS: bus.address },
  });
}

async function xprop(windowId, property) {
  return (await run('xprop', ['-id', windowId, property], display.env())).stdout;
}

async function windowIdByName(name) {
  return waitFor(`an X window named "${name}"`, async () => {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`], display.env());
    return stdout.trim().split('\n').filter(Boolean)[0];
  });
}

async function geometry(windowId) {
  const { stdout } = await run('xdotool', ['getwindowgeometry', windowId], display.env());
  const [, x, y] = stdout.match(/Position: (-?\d+),(-?\d+)/);
  return { x: Number(x), y: Number(y) };
}

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'kivoro-host-e2e-'));
  handler = fakeSystemHandler(join(scratch, 'bin'));
  display = await Display.start({ windowManager: true });
  bus = await startSessionBus();
  notifications = await startNotificationService(bus.address);
  host = await startHost(join(scratch, 'home'));
  main = await host.page('main');
});

after(async () => {
  await main?.close().catch(() => {});
  await overlay?.close().catch(() => {});
  await host?.stop();
  await notifications?.stop();
  await bus?.stop();
  await display?.stop();
  rmSync(scratch, { recursive: true, force: true });
});

test('the main page loads from the asset table in a secure context', async () => {
  assert.equal(await main.evaluate('location.href'), 'kivoro://app/');
  assert.equal(await main.evaluate('isSecureContext'), true);
  assert.equal(await main.evaluate('document.title'), 'Kivoro');
  // The title bar exists only once the page's modules, served from the table, have run.
  await waitFor('the page to render its title bar', () => main.evaluate(`!!document.querySelector('[data-drag-region]')`), { timeout: 30000 });
});

test('"/overlay/" serves the overlay shell and an unknown path the main shell', async () => {
  const fetchText = (path) => main.evaluate(`new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open('GET', ${JSON.stringify(path)});
    request.onload = () => resolve({ status: request.status, type: request.getResponseHeader('content-type'), body: request.responseText });
    request.onerror = () => reject('request failed');
    request.send();
  })`);
  const shell = await fetchText('/');
  const overlayShell = await fetchText('/overlay/');
  const unknown = await fetchText('/nothing/here');
  assert.match(shell.type, /^text\/html/);
  assert.notEqual(overlayShell.body, shell.body);
  assert.equal(unknown.body, shell.body);
  assert.equal((await fetchText('/_app/version.json')).type.split(';')[0], 'application/json');
});

test('the overlay window is created with its options and a second create with its label fails', async () => {
  assert.deepEqual(await main.settle(`window.__KIVORO__.invoke('webview.create', ${JSON.stringify(overlayOptions)})`), { value: null });
  overlay = await host.page('overlay');
  assert.equal(await overlay.evaluate('location.pathname'), '/overlay/');

  const id = await windowIdByName(overlayOptions.title);
  const state = await waitFor('the overlay window state', async () => {
    const text = await xprop(id, '_NET_WM_STATE');
    return text.includes('_NET_WM_STATE_ABOVE') && text;
  });
  assert.match(state, /_NET_WM_STATE_SKIP_TASKBAR/);
  // Motif hints: flags, functions, decorations (0: none).
  assert.match(await xprop(id, '_MOTIF_WM_HINTS'), /= 0x2, 0x\w+, 0x0\b|= 2, \d+, 0\b/);
  assert.deepEqual(await geometry(id), { x: overlayOptions.x, y: overlayOptions.y });
  assert.deepEqual(await main.evaluate(`window.__KIVORO__.invoke('window.list')`), ['main', 'overlay']);

  const again = await main.settle(`window.__KIVORO__.invoke('webview.create', { label: 'overlay', url: '/overlay/' })`);
  assert.equal(typeof again.rejected, 'string');
  assert.match(again.rejected, /already exists/);
});

test('bridge calls work from each window and refused ones reject with a text', async () => {
  for (const page of [main, overlay]) {
    assert.deepEqual(await page.settle(`window.__KIVORO__.invoke('app.version')`), { value: '0.2.3' });
    const refused = await page.settle(`window.__KIVORO__.invoke('window.setPosition', { x: 0, y: 0 })`);
    assert.equal(refused.rejected, 'operation not allowed: window.setPosition');
  }
  assert.equal(await overlay.evaluate('window.__KIVORO__.windowLabel'), 'overlay');
});

test('an event emitted in one window reaches the listeners of every window, the sender included', async () => {
  const listen = (page) => page.evaluate(`(async () => {
    window.__received = [];
    window.__stop = await window.__KIVORO__.listen('host-test-ping', (e) => window.__received.push(e));
  })()`);
  await listen(main);
  await listen(overlay);
  await main.evaluate(`window.__KIVORO__.emit('host-test-ping', { n: 1 })`);
  for (const page of [overlay, main]) {
    const received = await waitFor('the event', () => page.evaluate('window.__received.length && window.__received'));
    assert.equal(received.length, 1);
    assert.equal(received[0].event, 'host-test-ping');
    assert.deepEqual(received[0].payload, { n: 1 });
    assert.equal(typeof received[0].id, 'number');
  }
  // Events reach a window in the order they were emitted: once a later marker is there, the second ping
  // would have been too.
  await overlay.evaluate(`(async () => {
    window.__marked = false;
    await window.__KIVORO__.listen('host-test-marker', () => (window.__marked = true));
  })()`);
  await overlay.evaluate('window.__stop()');
  await main.evaluate(`window.__KIVORO__.emit('host-test-ping', { n: 2 })`);
  await main.evaluate(`window.__KIVORO__.emit('host-test-marker', {})`);
  await waitFor('the second event in main', () => main.evaluate('window.__received.length === 2'));
  await waitFor('the marker in the overlay', () => overlay.evaluate('window.__marked'));
  assert.equal(await overlay.evaluate('window.__received.length'), 1);
});

test('a press on a drag region moves the window and a press on a button inside it does not', async () => {
  await main.evaluate(`(() => {
    const region = document.createElement('div');
    region.id = 'host-test-drag';
    region.setAttribute('data-drag-region', '');
    region.style.cssText = 'position:fixed;left:300px;top:200px;width:300px;height:120px;z-index:2147483647;background:#345';
    const button = document.createElement('button');
    button.textContent = 'x';
    button.style.cssText = 'position:absolute;right:10px;top:10px;width:60px;height:60px';
    region.append(button);
    document.body.append(region);
  })()`);
  const id = await windowIdByName('Kivoro');
  // Drags from (x, y) in the window by (80, 50); `settle` waits for the outcome and returns the window's move.
  const drag = async (x, y, settle) => {
    const start = await geometry(id);
    const at = (dx, dy) => ({ x: start.x + x + dx, y: start.y + y + dy });
    await dragWithPointer(display, [at(0, 0), at(60, 40), at(80, 50)]);
    return settle(async () => {
      const end = await geometry(id);
      return { dx: end.x - start.x, dy: end.y - start.y };
    });
  };

  const onButton = await drag(300 + 300 - 40, 200 + 40, async (moved) => {
    await boundedLook('a drag that starts on a button moving the window', 300);
    return moved();
  });
  assert.deepEqual(onButton, { dx: 0, dy: 0 });
  const onRegion = await drag(320, 300, (moved) => settledValue(moved, ({ dx, dy }) => dx > 40 && dy > 20));
  assert.ok(onRegion.dx > 40 && onRegion.dy > 20, `moved by ${JSON.stringify(onRegion)}`);

  // A double press on the region maximises the window; another one restores it.
  const maximised = async () => /_NET_WM_STATE_MAXIMIZED_VERT/.test(await xprop(id, '_NET_WM_STATE'));
  const doublePress = async () => {
    const { x, y } = await geometry(id);
    const [regionX, regionY] = await main.evaluate(`(() => { const r = document.getElementById('host-test-drag').getBoundingClientRect(); return [r.left + 20, r.top + 60]; })()`);
    await doublePressWithPointer(display, { x: x + regionX, y: y + regionY });
  };
  await doublePress();
  await waitFor('the window to maximise', maximised);
  // Let the toolkit see the new state too (it decides between maximise and restore) before the second one.
  await waitFor('the page to fill the screen', () => main.evaluate('innerWidth === screen.width'));
  await doublePress();
  await waitFor('the window to be restored', async () => !(await maximised()));
  await main.evaluate(`document.getElementById('host-test-drag').remove()`);
});

test('the frameless main window resizes from its bottom-left corner', async () => {
  const id = await windowIdByName('Kivoro');
  const size = async () => {
    const { stdout } = await run('xdotool', ['getwindowgeometry', id], display.env());
    const [, width, height] = stdout.match(/Geometry: (\d+)x(\d+)/);
    return { width: Number(width), height: Number(height) };
  };
  const before = await size();
  const { x, y } = await geometry(id);
  // The earlier move may have pushed the right edge off the screen; the left one stays on it.
  const at = (dx, dy) => ({ x: x + 1 + dx, y: y + before.height - 2 - dy });
  await dragWithPointer(display, [at(0, 0), at(60, 40), at(80, 50)]);
  const after = await settledValue(size, ({ width, height }) => width < before.width - 40 && height < before.height - 20);
  assert.ok(after.width < before.width - 40 && after.height < before.height - 20, `${JSON.stringify(before)} -> ${JSON.stringify(after)}`);
});

test('links for a new window go to the system handler and the view stays put', async () => {
  const cases = [
    { href: 'https://example.com/a?b=1', target: '_blank', modifiers: 0, opened: 'https://example.com/a?b=1' },
    { href: 'https://example.com/alt', target: '_blank', modifiers: 1 /* Alt */, opened: null },
    { href: 'mailto:ana@example.com', target: '', modifiers: 2 /* Ctrl */, opened: 'mailto:ana@example.com' },
    { href: 'javascript:void(0)', target: '_blank', modifiers: 0, opened: null },
  ];
  for (const { href, target, modifiers, opened } of cases) {
    rmSync(handler.log, { force: true });
    await main.evaluate(`(() => {
      const link = document.createElement('a');
      link.id = 'host-test-link';
      link.href = ${JSON.stringify(href)};
      if (${JSON.stringify(target)}) link.target = ${JSON.stringify(target)};
      link.textContent = 'link';
      link.style.cssText = 'position:fixed;left:40px;top:400px;width:200px;height:40px;display:block;z-index:2147483647;background:#fff';
      document.body.append(link);
    })()`);
    await main.click(100, 420, { modifiers });
    if (opened) {
      const log = await waitFor(`the system handler for ${href}`, () => existsSync(handler.log) && readFileSync(handler.log, 'utf8'));
      assert.equal(log.trim(), opened);
    } else {
      await boundedLook(`${href} going to the system handler`, 500);
      assert.equal(existsSync(handler.log), false, `${href} with modifiers ${modifiers} went to the system handler`);
    }
    assert.equal(await main.evaluate('location.href'), 'kivoro://app/');
    await main.evaluate(`document.getElementById('host-test-link').remove()`);
  }
});

test('a notification reaches the notification service of the session bus, its body as plain text', async () => {
  const permission = await main.evaluate(`Notification.requestPermission()`);
  assert.equal(permission, 'granted');
  const hostile = 'Veja <b>isto</b> & <img src="http://127.0.0.1:9/x.png"/>';
  const cases = [
    { capabilities: ['body'], body: 'Oi, tudo bem?', shown: 'Oi, tudo bem?' },
    // A service without body markup shows the text as it is.
    { capabilities: ['body'], body: hostile, shown: hostile },
    // One that reads markup gets it escaped: no bold, no image fetched, the ampersand kept.
    { capabilities: ['body', 'body-markup', 'body-images'], body: hostile,
      shown: 'Veja &lt;b&gt;isto&lt;/b&gt; &amp; &lt;img src=&quot;http://127.0.0.1:9/x.png&quot;/&gt;' },
  ];
  for (const { capabilities, body, shown } of cases) {
    await notifications.stop();
    notifications = await startNotificationService(bus.address, { capabilities });
    await main.evaluate(`new Notification('Ana', { body: ${JSON.stringify(body)} }) && true`);
    const [received] = await waitFor('the notification', () => notifications.received.length && notifications.received);
    assert.deepEqual({ summary: received.summary, body: received.body, desktop_entry: received.desktop_entry },
      { summary: 'Ana', body: shown, desktop_entry: 'app.kivoro.desktop' }, capabilities.join(' '));
  }
});

test('emoji in the pages draw with the colour emoji font, digits with a text font', async () => {
  await main.evaluate(`(() => {
    for (const [id, text] of [['host-test-emoji', '👍❤️😂😮😢🎉🙏🔥'], ['host-test-digits', '0123456789']]) {
      const span = document.createElement('span');
      span.id = id;
      span.textContent = text;
      span.style.cssText = 'position:fixed;left:0;top:0;z-index:2147483647';
      document.body.append(span);
    }
  })()`);
  const { DOM, CSS } = main.client;
  await DOM.enable();
  await CSS.enable();
  const fontsOf = async (selector) => {
    const { root } = await DOM.getDocument();
    const { nodeId } = await DOM.querySelector({ nodeId: root.nodeId, selector });
    // Fonts are known once the text has been laid out and painted.
    return waitFor(`the fonts of ${selector}`, async () => {
      const { fonts } = await CSS.getPlatformFontsForNode({ nodeId });
      return fonts.length && fonts.map((font) => font.familyName);
    });
  };
  assert.deepEqual(await fontsOf('#host-test-emoji'), ['Noto Color Emoji']);
  assert.ok(!(await fontsOf('#host-test-digits')).includes('Noto Color Emoji'));
  await main.evaluate(`document.getElementById('host-test-emoji').remove(); document.getElementById('host-test-digits').remove()`);
});

test('local storage survives a restart of the host', async () => {
  await main.evaluate(`localStorage.setItem('kivoro.hostTest', 'kept')`);
  await main.close();
  await overlay.close();
  overlay = null;
  await host.stop();
  const exit = await host.exit;
  assert.equal(exit.code, 0, 'SIGTERM ends the host cleanly');
  host = await startHost(join(scratch, 'home'));
  main = await host.page('main');
  assert.equal(await main.evaluate(`localStorage.getItem('kivoro.hostTest')`), 'kept');
});

test('closing the main window with the overlay open ends the process', async () => {
  await main.evaluate(`window.__KIVORO__.invoke('webview.create', ${JSON.stringify(overlayOptions)})`);
  overlay = await host.page('overlay');
  await main.evaluate(`window.__KIVORO__.invoke('window.close', { label: 'main' }) && true`).catch(() => {});
  const exit = await within(host.exit, 10000);
  assert.ok(exit, 'the host process ended');
  assert.equal(exit.code, 0);
});
