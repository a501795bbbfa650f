import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeBridge } from '../host/fake-bridge';
import { OverlayView, recordFromPayload } from './overlay-view.svelte';

afterEach(() => vi.unstubAllGlobals());

const ana = { id: 'u1', name: 'Ana', initial: 'AN', color: '#22D3EE', muted: false, speaking: true };

describe('overlay page', () => {
  it.each([
    ['an empty payload', {}, { channel: '', muted: false, people: [] }],
    ['a full record', { channel: 'Sala', muted: true, people: [ana] }, { channel: 'Sala', muted: true, people: [ana] }],
    ['a muted flag that is not a boolean', { channel: 'Sala', muted: 1 }, { channel: 'Sala', muted: true, people: [] }],
    ['people that are not a list', { people: 'Ana' }, { channel: '', muted: false, people: [] }],
    ['entries without an id or repeated', { people: [ana, { name: 'x' }, null, { ...ana, name: 'again' }] }, { channel: '', muted: false, people: [ana] }],
  ])('draws %s as the record it can show', (_, payload, shown) => expect(recordFromPayload(payload as never)).toEqual(shown));

  it('announces itself only once it listens, each record replaces the whole state, and its buttons only report', async () => {
    const bridge = new FakeBridge();
    bridge.install();
    const view = new OverlayView();
    await view.start();
    expect(bridge.listenerCount('voice-overlay-state')).toBe(1);
    expect(bridge.emitted).toEqual([{ event: 'voice-overlay-ready', payload: {} }]);

    await window.__KIVORO__!.emit('voice-overlay-state', { channel: 'Sala', muted: true, people: [ana] });
    await window.__KIVORO__!.emit('voice-overlay-state', { channel: 'Outra' });
    await window.__KIVORO__!.emit('voice-overlay-state', null);
    await bridge.settle();
    expect({ channel: view.channel, muted: view.muted, people: view.people }).toEqual({ channel: 'Outra', muted: false, people: [] });

    await view.pressMute();
    await view.pressLeave();
    expect(bridge.emitted.slice(-2).map((e) => e.payload)).toEqual([{ action: 'mute' }, { action: 'leave' }]);
    expect(view.muted).toBe(false);
  });

  it('torn down while its listener is being registered: removes it at once and never announces itself', async () => {
    const bridge = new FakeBridge();
    bridge.install();
    let registered!: () => void;
    bridge.listenGate = new Promise((resolve) => (registered = resolve));
    const view = new OverlayView();
    const started = view.start();
    await view.stop();
    registered();
    await started;
    expect(bridge.listenerCount('voice-overlay-state')).toBe(0);
    expect(bridge.emitted).toEqual([]);
  });

  it('outside the host stays empty and its buttons do nothing', async () => {
    vi.stubGlobal('window', {});
    const view = new OverlayView();
    await view.start();
    await view.pressMute();
    expect({ channel: view.channel, people: view.people }).toEqual({ channel: '', people: [] });
  });
});
