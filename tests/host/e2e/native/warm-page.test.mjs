// The spare page the host keeps for the next window: a created window takes it instead of starting a page, the
// overlay page in it gets its bridge and shows the record the main page sends, and no page ever sees the spare.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import CDP from 'chrome-remote-interface';
import { Display, HostSession, PageSession, waitFor } from '../../harness/host-harness.mjs';

let display, host, main, overlay;

const OVERLAY_OPTIONS = {
  label: 'overlay', url: '/overlay/', title: 'Kivoro · overlay', width: 220, height: 260, x: 900, y: 60,
  alwaysOnTop: true, decorations: false, transparent: true, skipTaskbar: true, resizable: false, shadow: false, focus: false,
};
const RECORD = {
  channel: 'Sala de estar',
  muted: true,
  people: [{ id: 'u-ana', name: 'Ana', initial: 'A', color: '#22D3EE', muted: false, speaking: true }],
};

const spare = () => waitFor('the spare page', async () => (await host.warmPages())[0], { timeout: 30000 });
const windowsSeen = (page) => page.evaluate(`Promise.all([window.__KIVORO__.invoke('window.list'), window.__KIVORO__.invoke('webview.list')])`);

before(async () => {
  display = await Display.start();
  host = await HostSession.start({ display });
  main = await host.page('main');
});

after(async () => {
  await overlay?.close().catch(() => {});
  await main?.close().catch(() => {});
  await host?.stop();
  await display?.stop();
});

test('the spare page has no bridge and no page sees it as a window', async () => {
  const target = await spare();
  const page = new PageSession(await CDP({ host: '127.0.0.1', port: host.debugPort, target: target.id }), target);
  try {
    assert.deepEqual(await page.evaluate(`[typeof window.__KIVORO__, typeof qt, document.documentElement.outerHTML.length < 100]`), ['undefined', 'undefined', true]);
  } finally {
    await page.close();
  }
  assert.deepEqual(await windowsSeen(main), [['main'], ['main']]);
});

test('the overlay window takes the spare page and shows the record the main page answers its ready event with', async () => {
  const taken = await spare();
  // The main page's side of the handshake: answer "ready" with the call's record.
  await main.evaluate(`window.__KIVORO__.listen('voice-overlay-ready', () => window.__KIVORO__.emit('voice-overlay-state', ${JSON.stringify(RECORD)})).then(() => true)`);
  await main.evaluate(`window.__KIVORO__.invoke('webview.create', ${JSON.stringify(OVERLAY_OPTIONS)})`);
  overlay = await host.page('overlay');
  assert.equal(overlay.target.id, taken.id);

  const shown = await waitFor('the record in the overlay', async () => {
    const look = await overlay.evaluate(`({
      title: document.querySelector('header')?.textContent.trim(),
      people: [...document.querySelectorAll('main li')].map((row) => [row.children[0].textContent.trim(), row.children[1].textContent.trim()]),
      pressed: document.querySelector('button[aria-label="Ligar microfone"]')?.getAttribute('aria-pressed'),
    })`);
    return look.title === 'Kivoro · Sala de estar' && look;
  });
  assert.deepEqual(shown, { title: 'Kivoro · Sala de estar', people: [['A', 'Ana']], pressed: 'true' });
  // Drawn, not only built: the page is visible and its frames run (the first-record mark is set in a frame).
  assert.equal(await overlay.evaluate('document.visibilityState'), 'visible');
  await waitFor('a frame showing the record', () => overlay.evaluate(`performance.getEntriesByName('overlay-first-record-paint').length === 1`));
  assert.equal(await overlay.evaluate('location.href'), 'kivoro://app/overlay/');

  // A new spare follows once the windows are idle; the pages still see their two windows only.
  const next = await spare();
  assert.notEqual(next.id, taken.id);
  assert.deepEqual(await windowsSeen(main), [['main', 'overlay'], ['main', 'overlay']]);
  assert.deepEqual(await windowsSeen(overlay), [['main', 'overlay'], ['main', 'overlay']]);
});
