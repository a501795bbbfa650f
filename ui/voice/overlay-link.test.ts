import { afterEach, describe, expect, it, vi } from 'vitest';
import type { OverlayRecord } from '../host/bridge-events';
import { FakeBridge } from '../host/fake-bridge';
import { OverlayView } from '../overlay/overlay-view.svelte';
import { OverlayLink } from './overlay-link';

afterEach(() => vi.unstubAllGlobals());

const record: OverlayRecord = {
  channel: 'Sala',
  muted: true,
  people: [{ id: 'u1', name: 'Ana', initial: 'AN', color: '#22D3EE', muted: false, speaking: true }],
};

function setUp({ channelId = 'c1' as string | null, settingOn = true } = {}) {
  const bridge = new FakeBridge();
  bridge.install();
  const state = { channelId, settingOn };
  const deps = {
    channelId: () => state.channelId,
    settingOn: () => state.settingOn,
    record: () => record,
    window: { set: vi.fn(async (_wanted: boolean) => {}) },
    toggleMute: vi.fn(),
    leave: vi.fn(async () => {}),
  };
  const sentRecords = () => bridge.emitted.filter((e) => e.event === 'voice-overlay-state').map((e) => e.payload);
  return { bridge, state, deps, link: new OverlayLink(deps), sentRecords };
}

describe('overlay window and record rules', () => {
  it.each([
    ['c1', true, true],
    ['c1', false, false],
    [null, true, false],
    [null, false, false],
  ] as const)('voice channel %s with the setting %s: window shown %s, record sent %s', async (channelId, settingOn, shown) => {
    const { deps, link, sentRecords } = setUp({ channelId, settingOn });
    await link.applyWindowRule();
    await link.applyRecordRule();
    expect(deps.window.set).toHaveBeenCalledWith(shown);
    expect(sentRecords()).toEqual(shown ? [record] : []);
  });
});

describe('overlay events on the main page', () => {
  it.each([
    ['c1', { action: 'mute' }, 'mute'],
    ['c1', { action: 'leave' }, 'leave'],
    ['c1', { action: 'deafen' }, null],
    ['c1', null, null],
    [null, { action: 'mute' }, null],
    [null, { action: 'leave' }, null],
  ] as const)('in channel %s the action %j does %s', async (channelId, payload, done) => {
    const { bridge, deps, link } = setUp({ channelId });
    await link.start();
    await window.__KIVORO__!.emit('voice-overlay-action', payload);
    await bridge.settle();
    expect(deps.toggleMute).toHaveBeenCalledTimes(done === 'mute' ? 1 : 0);
    expect(deps.leave).toHaveBeenCalledTimes(done === 'leave' ? 1 : 0);
  });

  it('answers a new overlay page with the current record whatever the voice state, so a reopened overlay shows it at once', async () => {
    const { bridge, link } = setUp({ channelId: null, settingOn: false });
    await link.start();
    const view = new OverlayView();
    await view.start();
    await bridge.settle();
    expect({ channel: view.channel, muted: view.muted, people: view.people }).toEqual(record);
  });

  it('stopping removes its listeners, even those still being registered, and closes the window', async () => {
    const { bridge, deps, link } = setUp();
    let registered!: () => void;
    bridge.listenGate = new Promise((resolve) => (registered = resolve));
    const started = link.start();
    await link.stop();
    registered();
    await started;
    expect(bridge.listenerCount('voice-overlay-action') + bridge.listenerCount('voice-overlay-ready')).toBe(0);
    expect(deps.window.set).toHaveBeenLastCalledWith(false);
  });
});
