// The scripts the host places in every page, run against a small stand-in for the page: the drag-region,
// link-opener and notification algorithms decide what the host is asked to do.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const scripts = join(dirname(fileURLToPath(import.meta.url)), '../../../src/page-scripts');

class FakeElement {
  constructor(tagName, attributes = {}) {
    this.tagName = tagName;
    this.attributes = attributes;
  }
  getAttribute(name) { return name in this.attributes ? this.attributes[name] : null; }
  hasAttribute(name) { return name in this.attributes; }
  get href() { return new URL(this.attributes.href, 'kivoro://app/').href; }
}
class FakeHTMLElement extends FakeElement {}

// Loads one script into a fresh page; returns the page's listeners and the host calls it made.
function page(scriptName, { answers = {} } = {}) {
  const listeners = {};
  const calls = [];
  const window = {
    addEventListener: (type, handler) => { listeners[type] = handler; },
    // Arguments come from the page's realm; copy them into this one so they compare structurally.
    __KIVORO__: { invoke: async (operation, args) => { calls.push(args === undefined ? [operation] : [operation, JSON.parse(JSON.stringify(args))]); return answers[operation] ?? null; } },
  };
  const context = vm.createContext({
    window, HTMLElement: FakeHTMLElement, Element: FakeElement, URL, EventTarget, Event, queueMicrotask, TypeError, String, Object, Set,
    document: { baseURI: 'kivoro://app/' },
  });
  vm.runInContext(readFileSync(join(scripts, scriptName), 'utf8'), context);
  return { window, listeners, calls };
}

function mouseEvent(path, { button = 0, detail = 1, ...keys } = {}) {
  return {
    button, detail, metaKey: false, altKey: false, ctrlKey: false, shiftKey: false, defaultPrevented: false, stopped: false, ...keys,
    composedPath: () => path,
    preventDefault() { this.defaultPrevented = true; },
    stopImmediatePropagation() { this.stopped = true; },
  };
}

const el = (tag, attributes) => new FakeHTMLElement(tag, attributes);
const root = [el('BODY'), el('HTML')];

test('drag regions: which presses move the window', () => {
  const bar = el('DIV', { 'data-drag-region': '' });
  const deep = el('DIV', { 'data-drag-region': 'deep' });
  const span = el('SPAN');
  const cases = [
    { name: 'press on the region itself', path: [bar, ...root], call: 'window.startMove' },
    { name: '"true" on the region itself', path: [el('DIV', { 'data-drag-region': 'true' }), ...root], call: 'window.startMove' },
    { name: 'double press toggles maximise', path: [bar, ...root], detail: 2, call: 'window.toggleMaximizeByDoublePress' },
    { name: 'triple press', path: [bar, ...root], detail: 3, call: null },
    { name: 'secondary button', path: [bar, ...root], button: 2, call: null },
    { name: 'child of an empty-valued region', path: [span, bar, ...root], call: null },
    { name: 'child of a "deep" region', path: [span, deep, ...root], call: 'window.startMove' },
    { name: 'button inside a "deep" region', path: [el('BUTTON'), deep, ...root], call: null },
    { name: 'marked button', path: [el('BUTTON', { 'data-drag-region': '' }), ...root], call: 'window.startMove' },
    { name: '"false" stops the walk', path: [el('DIV', { 'data-drag-region': 'false' }), deep, ...root], call: null },
    { name: 'role=button', path: [el('DIV', { role: 'button' }), deep, ...root], call: null },
    { name: 'role=presentation is passed', path: [el('DIV', { role: 'presentation' }), deep, ...root], call: 'window.startMove' },
    { name: 'tabindex 0', path: [el('DIV', { tabindex: '0' }), deep, ...root], call: null },
    { name: 'tabindex -1 is passed', path: [el('DIV', { tabindex: '-1' }), deep, ...root], call: 'window.startMove' },
    { name: 'content-editable', path: [el('DIV', { contenteditable: '' }), deep, ...root], call: null },
    { name: 'content-editable "false" is passed', path: [el('DIV', { contenteditable: 'false' }), deep, ...root], call: 'window.startMove' },
    { name: 'svg inside a deep region is skipped', path: [new FakeElement('path'), deep, ...root], call: 'window.startMove' },
    { name: 'no region at all', path: [el('DIV'), ...root], call: null },
  ];
  for (const { name, path, call, button, detail } of cases) {
    const { listeners, calls } = page('drag-regions.js');
    const event = mouseEvent(path, { button, detail });
    listeners.mousedown(event);
    assert.deepEqual(calls, call ? [[call]] : [], name);
    assert.equal(event.defaultPrevented, !!call, `${name}: default action`);
    assert.equal(event.stopped, !!call, `${name}: propagation`);
  }
});

test('link opener: which clicks go to the system handler', () => {
  const link = (attributes) => new FakeHTMLElement('A', attributes);
  const cases = [
    { name: 'https with _blank', path: [link({ href: 'https://example.com/x', target: '_blank' })], opened: 'https://example.com/x' },
    { name: 'inside the anchor', path: [el('SPAN'), link({ href: 'http://example.com/', target: '_blank' })], opened: 'http://example.com/' },
    { name: 'mailto with _blank', path: [link({ href: 'mailto:ana@example.com', target: '_blank' })], opened: 'mailto:ana@example.com' },
    { name: 'tel with Shift', path: [link({ href: 'tel:+55119' })], keys: { shiftKey: true }, opened: 'tel:+55119' },
    { name: 'plain https with Ctrl', path: [link({ href: 'https://example.com/' })], keys: { ctrlKey: true }, opened: 'https://example.com/' },
    { name: 'plain https', path: [link({ href: 'https://example.com/' })], opened: null },
    { name: 'Alt held', path: [link({ href: 'https://example.com/', target: '_blank' })], keys: { altKey: true }, opened: null },
    { name: 'Meta held', path: [link({ href: 'https://example.com/', target: '_blank' })], keys: { metaKey: true }, opened: null },
    { name: 'middle button', path: [link({ href: 'https://example.com/', target: '_blank' })], keys: { button: 1 }, opened: null },
    { name: 'already cancelled', path: [link({ href: 'https://example.com/', target: '_blank' })], keys: { defaultPrevented: true }, opened: null },
    { name: 'javascript: URL', path: [link({ href: 'javascript:alert(1)', target: '_blank' })], opened: null },
    { name: 'file: URL', path: [link({ href: 'file:///etc/passwd', target: '_blank' })], opened: null },
    { name: 'relative link stays in the app', path: [link({ href: '/overlay/', target: '_blank' })], opened: null },
    { name: 'anchor without href', path: [link({ target: '_blank' })], opened: null },
    { name: 'no anchor', path: [el('BUTTON')], opened: null },
  ];
  for (const { name, path, keys = {}, opened } of cases) {
    const { listeners, calls } = page('link-opener.js');
    const event = mouseEvent(path, keys);
    listeners.click(event);
    assert.deepEqual(calls, opened ? [['opener.openUrl', { url: opened }]] : [], name);
    assert.equal(event.defaultPrevented, !!opened || !!keys.defaultPrevented, `${name}: default action`);
  }
});

test('notifications: permission starts "default", turns "denied", and a request takes the host\'s answer', async () => {
  const { window, calls } = page('notifications.js', { answers: { 'notification.requestPermission': 'granted' } });
  assert.equal(window.Notification.permission, 'default');
  await Promise.resolve();
  assert.equal(window.Notification.permission, 'denied');
  assert.equal(await window.Notification.requestPermission(), 'granted');
  assert.equal(window.Notification.permission, 'granted');

  const shown = new window.Notification('Ana', { body: 'Oi' });
  assert.equal(shown.title, 'Ana');
  assert.deepEqual(calls, [['notification.requestPermission'], ['notification.show', { title: 'Ana', body: 'Oi' }]]);
});

// The bridge against a web channel transport that turns up late, or never; timers run on a fake clock.
function bridgePage() {
  const timers = [];
  let now = 0;
  const window = {};
  const context = vm.createContext({
    window, Map, Promise, JSON, String, Object,
    setTimeout: (callback, delay) => timers.push({ at: now + delay, callback }),
  });
  const source = readFileSync(join(scripts, 'bridge.js'), 'utf8').replace('__KIVORO_WINDOW_LABEL__', '"main"');
  vm.runInContext(source, context);
  const advance = (milliseconds) => {
    const until = now + milliseconds;
    for (;;) {
      timers.sort((a, b) => a.at - b.at);
      if (!timers.length || timers[0].at > until) break;
      const timer = timers.shift();
      now = timer.at;
      timer.callback();
    }
    now = until;
  };
  const transportAppears = () => {
    context.qt = { webChannelTransport: {} };
    context.QWebChannel = function (transport, ready) {
      const slots = {};
      const signal = (name) => ({ connect: (handler) => { slots[name] = handler; } });
      ready({ objects: { kivoroHost: {
        replied: signal('replied'), eventDelivered: signal('eventDelivered'),
        call: (text) => { const { id } = JSON.parse(text); slots.replied(JSON.stringify({ id, ok: true, value: 'pronto' })); },
      } } });
    };
  };
  return { bridge: window.__KIVORO__, advance, transportAppears };
}

test('bridge: a late web channel still answers the calls made before it; one that never comes fails them', async () => {
  const late = bridgePage();
  const early = late.bridge.invoke('app.version');
  late.advance(5_000);
  late.transportAppears();
  late.advance(200);
  assert.equal(await early, 'pronto');

  const never = bridgePage();
  const waiting = never.bridge.invoke('app.version');
  never.advance(60_000);
  await assert.rejects(waiting, (error) => error === 'the host bridge did not start');
  await assert.rejects(never.bridge.invoke('app.version'), (error) => error === 'the host bridge did not start');
});
