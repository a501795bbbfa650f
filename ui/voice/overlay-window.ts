// Opening and closing the overlay window from the main page. Requests are run one after another, and
// each run ends on the latest wanted state: leaving one voice channel and joining the next asks for a
// close and an open back to back, and an open that looked while the close was still under way would
// find the closing window and stop, leaving the user in a call without the overlay.
import { OVERLAY_HEIGHT, OVERLAY_WIDTH, isPoint, overlaySpot, type Point, type Rect, type ScreenSize } from '../overlay/overlay-placement';
import type { WebviewOptions } from '../host/bridge-types';
import { hostCall, isInHost } from '../host/host';
import { readJson, writeJson } from '../shared/local-store';

export const OVERLAY_LABEL = 'overlay';
// Where the user last left the overlay window, read when it opens.
export const OVERLAY_POSITION_KEY = 'kivoro.overlayPosition';

export function overlayWindowOptions(spot: Point): WebviewOptions {
  return {
    label: OVERLAY_LABEL,
    url: '/overlay/',
    title: 'Kivoro · overlay',
    width: OVERLAY_WIDTH,
    height: OVERLAY_HEIGHT,
    x: Math.round(spot.x),
    y: Math.round(spot.y),
    alwaysOnTop: true,
    decorations: false,
    transparent: true,
    skipTaskbar: true,
    resizable: false,
    shadow: false,
    // The overlay must not take the keyboard from the program the user is in.
    focus: false,
  };
}

/** The host calls the overlay window needs; each resolves (to undefined on failure) and never throws. */
export interface OverlayWindowHost {
  inHost(): boolean;
  windowLabels(): Promise<string[] | undefined>;
  create(options: WebviewOptions): Promise<unknown>;
  close(label: typeof OVERLAY_LABEL): Promise<unknown>;
  /** The window's outer top-left corner on the screen, or undefined when it cannot be read. */
  position(label: typeof OVERLAY_LABEL): Promise<Point | undefined>;
  screen(): Partial<ScreenSize> | undefined;
  /** Where on the screen the main window's own controls are. */
  controls(): Promise<Rect[]>;
  rememberedSpot(): Point | undefined;
  rememberSpot(spot: Point): void;
}

export class OverlayWindow {
  private wanted = false;
  // Set while a request is under way; a request meanwhile only changes what the run ends on.
  private running: Promise<void> | null = null;
  private changedWhileRunning = false;

  constructor(private readonly host: OverlayWindowHost) {}

  /** Opens or closes the window; resolves once the host has answered every request this caused. */
  set(wanted: boolean): Promise<void> {
    this.wanted = wanted;
    if (this.running) {
      this.changedWhileRunning = true;
      return this.running;
    }
    const run = this.run();
    this.running = run;
    return run;
  }

  private async run(): Promise<void> {
    try {
      do {
        this.changedWhileRunning = false;
        if (this.wanted) await this.open();
        else await this.close();
      } while (this.changedWhileRunning);
    } finally {
      this.running = null;
    }
  }

  private async open(): Promise<void> {
    if (!this.host.inHost()) return;
    const labels = (await this.host.windowLabels()) ?? [];
    if (labels.includes(OVERLAY_LABEL)) return;
    const remembered = this.host.rememberedSpot();
    const controls = remembered ? [] : await this.host.controls();
    await this.host.create(overlayWindowOptions(overlaySpot(remembered, this.host.screen(), controls)));
  }

  private async close(): Promise<void> {
    if (!this.host.inHost()) return;
    const labels = (await this.host.windowLabels()) ?? [];
    if (!labels.includes(OVERLAY_LABEL)) return;
    // The user may have moved it: the next one opens there.
    const spot = await this.host.position(OVERLAY_LABEL);
    if (spot) this.host.rememberSpot(spot);
    await this.host.close(OVERLAY_LABEL);
  }
}

function availableScreen(): Partial<ScreenSize> | undefined {
  try {
    return { width: window.screen.availWidth, height: window.screen.availHeight };
  } catch {
    return undefined;
  }
}

// Elements marked data-keep-clear, in page pixels from the main window's corner, which is also its
// page's corner: the window has no system frame.
async function mainWindowControls(): Promise<Rect[]> {
  const corner = await hostCall('window.outerPosition', { label: 'main' });
  if (!isPoint(corner)) return [];
  try {
    return [...document.querySelectorAll('[data-keep-clear]')].map((element) => {
      const box = element.getBoundingClientRect();
      return { x: corner.x + box.left, y: corner.y + box.top, width: box.width, height: box.height };
    });
  } catch {
    return [];
  }
}

async function windowPosition(label: typeof OVERLAY_LABEL): Promise<Point | undefined> {
  const spot = await hostCall('window.outerPosition', { label });
  return isPoint(spot) ? spot : undefined;
}

/** The overlay window through the page's host bridge. */
export const bridgeOverlayHost: OverlayWindowHost = {
  inHost: isInHost,
  windowLabels: () => hostCall('window.list'),
  create: (options) => hostCall('webview.create', options),
  close: (label) => hostCall('window.close', { label }),
  position: windowPosition,
  screen: availableScreen,
  controls: mainWindowControls,
  rememberedSpot: () => readJson<Point | undefined>(OVERLAY_POSITION_KEY, undefined, isPoint),
  rememberSpot: (spot) => void writeJson(OVERLAY_POSITION_KEY, { x: Math.round(spot.x), y: Math.round(spot.y) }),
};

export const overlayWindow = new OverlayWindow(bridgeOverlayHost);
