// Where the overlay window opens: where the user last put it, or near the top right corner of the
// screen, moved down clear of the main window's own controls (its title-bar buttons and the update
// banner's buttons) so that a press meant for them never lands on the overlay.

export interface Point {
  x: number;
  y: number;
}

export interface Rect extends Point {
  width: number;
  height: number;
}

export interface ScreenSize {
  width: number;
  height: number;
}

export const OVERLAY_WIDTH = 220;
export const OVERLAY_HEIGHT = 260;
const OVERLAY_RIGHT_MARGIN = 24;
const OVERLAY_TOP = 60;
// Used when the page cannot read the screen's width.
const FALLBACK_SCREEN_WIDTH = 1280;
// Space left between the overlay and a control it was moved away from.
const CONTROL_CLEARANCE = 8;

const usable = (value: number | undefined): value is number => value !== undefined && Number.isFinite(value) && value > 0;

/** Near the top right corner of the screen; never off its left edge. */
export function defaultSpot(screenWidth: number | undefined): Point {
  const width = usable(screenWidth) ? screenWidth : FALLBACK_SCREEN_WIDTH;
  return { x: Math.max(0, width - OVERLAY_WIDTH - OVERLAY_RIGHT_MARGIN), y: OVERLAY_TOP };
}

function overlaps(spot: Point, control: Rect): boolean {
  return (
    spot.x < control.x + control.width &&
    control.x < spot.x + OVERLAY_WIDTH &&
    spot.y < control.y + control.height &&
    control.y < spot.y + OVERLAY_HEIGHT
  );
}

/** The spot itself, or the first one below it that covers none of the controls. */
export function clearOf(spot: Point, controls: readonly Rect[]): Point {
  let { y } = spot;
  // Each pass moves below at least one more control, so this ends within one pass per control.
  for (let pass = 0; pass <= controls.length; pass++) {
    const covered = controls.filter((control) => overlaps({ x: spot.x, y }, control));
    if (covered.length === 0) break;
    y = Math.max(...covered.map((control) => control.y + control.height)) + CONTROL_CLEARANCE;
  }
  return { x: spot.x, y };
}

/** A remembered spot kept whole on the screen, which may have shrunk since. */
export function onScreen(spot: Point, screen: Partial<ScreenSize> | undefined): Point {
  const keep = (value: number, size: number | undefined, extent: number) =>
    usable(size) ? Math.min(Math.max(0, value), Math.max(0, size - extent)) : Math.max(0, value);
  return { x: keep(spot.x, screen?.width, OVERLAY_WIDTH), y: keep(spot.y, screen?.height, OVERLAY_HEIGHT) };
}

export function overlaySpot(remembered: Point | undefined, screen: Partial<ScreenSize> | undefined, controls: readonly Rect[]): Point {
  if (remembered) return onScreen(remembered, screen);
  return clearOf(defaultSpot(screen?.width), controls);
}

export function isPoint(value: unknown): value is Point {
  if (typeof value !== 'object' || value === null) return false;
  const { x, y } = value as Partial<Point>;
  return typeof x === 'number' && Number.isFinite(x) && typeof y === 'number' && Number.isFinite(y);
}
