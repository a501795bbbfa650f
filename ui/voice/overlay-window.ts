// Opening and closing the overlay window from the main page. Requests are run one after another, and
// each run ends on the latest wanted state: leaving one voice channel and joining the next asks for a
// close and an open back to back, and an open that looked while the close was still under way would
// find the closing window and stop, leaving the user in a call without the overlay.
import type { WebviewOptions } from '../host/bridge-types';
import { hostCall, isInHost } from '../host/host';

export const OVERLAY_LABEL = 'overlay';
const OVERLAY_WIDTH = 220;
const OVERLAY_HEIGHT = 260;
const OVERLAY_RIGHT_MARGIN = 24;
const OVERLAY_TOP = 60;
// Used when the page cannot read the screen's width.
const FALLBACK_SCREEN_WIDTH = 1280;

/** Near the top right corner of the screen; never off its left edge. */
export function overlayPosition(availableWidth: number | undefined): { x: number; y: number } {
  const width = availableWidth && Number.isFinite(availableWidth) && availableWidth > 0 ? availableWidth : FALLBACK_SCREEN_WIDTH;
  return { x: Math.max(0, width - OVERLAY_WIDTH - OVERLAY_RIGHT_MARGIN), y: OVERLAY_TOP };
}

export function overlayWindowOptions(availableWidth: number | undefined): WebviewOptions {
  return {
    label: OVERLAY_LABEL,
    url: '/overlay/',
    title: 'Kivoro · overlay',
    width: OVERLAY_WIDTH,
    height: OVERLAY_HEIGHT,
    ...overlayPosition(availableWidth),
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
  screenWidth(): number | undefined;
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
    await this.host.create(overlayWindowOptions(this.host.screenWidth()));
  }

  private async close(): Promise<void> {
    if (!this.host.inHost()) return;
    const labels = (await this.host.windowLabels()) ?? [];
    if (labels.includes(OVERLAY_LABEL)) await this.host.close(OVERLAY_LABEL);
  }
}

function availableScreenWidth(): number | undefined {
  try {
    return window.screen.availWidth;
  } catch {
    return undefined;
  }
}

/** The overlay window through the page's host bridge. */
export const bridgeOverlayHost: OverlayWindowHost = {
  inHost: isInHost,
  windowLabels: () => hostCall('window.list'),
  create: (options) => hostCall('webview.create', options),
  close: (label) => hostCall('window.close', { label }),
  screenWidth: availableScreenWidth,
};

export const overlayWindow = new OverlayWindow(bridgeOverlayHost);
