import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeBridge } from '../host/fake-bridge';
import { OverlayWindow, bridgeOverlayHost, overlayPosition, overlayWindowOptions } from './overlay-window';

afterEach(() => vi.unstubAllGlobals());

function setUp(availWidth?: number) {
  const bridge = new FakeBridge();
  bridge.install(availWidth);
  const creates = () => bridge.calls.filter((c) => c.operation === 'webview.create');
  return { bridge, overlay: new OverlayWindow(bridgeOverlayHost), creates };
}

describe('overlay window placement', () => {
  it.each([
    [1920, 1676],
    [245, 1],
    [244, 0],
    [200, 0],
    [0, 1036],
    [undefined, 1036],
    [Number.NaN, 1036],
  ])('on a screen %s px wide it sits at x = %s, y = 60', (width, x) => expect(overlayPosition(width)).toEqual({ x, y: 60 }));

  it('asks for a small, frameless, always-on-top window that stays out of the taskbar and the focus', () => {
    expect(overlayWindowOptions(1920)).toEqual({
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
