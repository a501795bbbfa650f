import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeBridge } from '../host/fake-bridge';
import { OVERLAY_POSITION_KEY, OverlayWindow, bridgeOverlayHost, overlayWindowOptions } from './overlay-window';

afterEach(() => vi.unstubAllGlobals());

function stubStorage(): Map<string, string> {
  const stored = new Map<string, string>();
  vi.stubGlobal('localStorage', { getItem: (k: string) => stored.get(k) ?? null, setItem: (k: string, v: string) => void stored.set(k, v) });
  return stored;
}

function setUp(availWidth?: number, availHeight?: number) {
  const bridge = new FakeBridge();
  bridge.install(availWidth, availHeight);
  const creates = () => bridge.calls.filter((c) => c.operation === 'webview.create');
  return { bridge, overlay: new OverlayWindow(bridgeOverlayHost), creates };
}

describe('the overlay window options', () => {
  it('asks for a small, frameless, always-on-top window that stays out of the taskbar and the focus', () => {
    expect(overlayWindowOptions({ x: 1676, y: 60 })).toEqual({
      label: 'overlay', url: '/overlay/', title: 'Kivoro · overlay', width: 220, height: 260, x: 1676, y: 60,
      alwaysOnTop: true, decorations: false, transparent: true, skipTaskbar: true, resizable: false, shadow: false, focus: false,
    });
  });
});

describe('opening and closing the overlay window', () => {
  it('opens once with the screen-derived position, and closes it again', async () => {
    const { bridge, overlay, creates } = setUp(1000);
    await overlay.set(true);
    await overlay.set(true);
    expect(creates()).toEqual([{ operation: 'webview.create', args: expect.objectContaining({ label: 'overlay', x: 756 }) }]);
    await overlay.set(false);
    expect([...bridge.windows]).toEqual(['main']);
  });

  it('opens where the user left it: the position is read as it closes, and kept on the screen', async () => {
    const stored = stubStorage();
    const { bridge, overlay, creates } = setUp(1440, 900);
    await overlay.set(true);
    bridge.positions.set('overlay', { x: 310, y: 420 });
    await overlay.set(false);
    expect(JSON.parse(stored.get(OVERLAY_POSITION_KEY)!)).toEqual({ x: 310, y: 420 });
    await overlay.set(true);
    expect(creates().map((c) => c.args)).toEqual([
      expect.objectContaining({ x: 1196, y: 60 }),
      expect.objectContaining({ x: 310, y: 420 }),
    ]);

    stored.set(OVERLAY_POSITION_KEY, 'not a position');
    bridge.positions.clear();
    await overlay.set(false);
    await overlay.set(true);
    expect(creates().at(-1)?.args).toEqual(expect.objectContaining({ x: 1196, y: 60 }));
  });

  it('ends open when a close and an open are asked for back to back (switching voice channels)', async () => {
    const { bridge, overlay } = setUp();
    await overlay.set(true);
    const close = overlay.set(false);
    const open = overlay.set(true);
    await Promise.all([close, open]);
    expect([...bridge.windows]).toEqual(['main', 'overlay']);
  });

  it('creates one window when the setting flips off and on while an open is still under way', async () => {
    const { bridge, overlay, creates } = setUp();
    void overlay.set(true);
    void overlay.set(false);
    await overlay.set(true);
    await bridge.settle();
    expect(creates()).toHaveLength(1);
    expect([...bridge.windows]).toEqual(['main', 'overlay']);
  });

  it('ignores refused calls and still answers the next request', async () => {
    const { bridge, overlay, creates } = setUp();
    bridge.windows.add('overlay');
    bridge.refused.add('window.list');
    // The failed look-up reads as no window; the create is then refused for the label in use.
    await expect(overlay.set(true)).resolves.toBeUndefined();
    expect(creates()).toHaveLength(1);
    bridge.refused.clear();
    await overlay.set(false);
    expect([...bridge.windows]).toEqual(['main']);
  });

  it('does nothing outside the host', async () => {
    vi.stubGlobal('window', { screen: { availWidth: 1920 } });
    await expect(new OverlayWindow(bridgeOverlayHost).set(true)).resolves.toBeUndefined();
  });
});
