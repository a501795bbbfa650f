import { describe, expect, it } from 'vitest';
import { clearOf, defaultSpot, onScreen, overlaySpot, type Rect } from './overlay-placement';

describe('the default spot', () => {
  it.each([
    [1920, 1676],
    [245, 1],
    [244, 0],
    [200, 0],
    [0, 1036],
    [undefined, 1036],
    [Number.NaN, 1036],
  ])('on a screen %s px wide it is x = %s, y = 60', (width, x) => expect(defaultSpot(width)).toEqual({ x, y: 60 }));
});

// A main window of 1200 × 780 centred on a 1440 × 900 screen: its title bar's three buttons at its top
// right, and the update banner's two buttons just below.
const TITLE_BUTTONS: Rect = { x: 1182, y: 60, width: 138, height: 32 };
const BANNER_BUTTONS: Rect[] = [
  { x: 1140, y: 98, width: 140, height: 26 },
  { x: 1288, y: 98, width: 26, height: 26 },
];

describe('keeping clear of the main window controls', () => {
  it.each<[string, Rect[], number]>([
    ['no controls', [], 60],
    ['controls elsewhere (a maximised window: its buttons above the spot)', [{ x: 1302, y: 0, width: 138, height: 32 }], 60],
    ['the title-bar buttons of a centred window', [TITLE_BUTTONS], 100],
    ['the title-bar buttons, then the banner buttons met on the way down', [TITLE_BUTTONS, ...BANNER_BUTTONS], 132],
    ['a control that only touches the spot edge', [{ x: 1100, y: 0, width: 96, height: 60 }], 60],
  ])('%s → y = %s', (_, controls, y) => {
    expect(clearOf({ x: 1196, y: 60 }, controls)).toEqual({ x: 1196, y });
  });
});

describe('a remembered spot', () => {
  it.each([
    [{ x: 300, y: 400 }, { width: 1440, height: 900 }, { x: 300, y: 400 }],
    [{ x: 1800, y: 1000 }, { width: 1440, height: 900 }, { x: 1220, y: 640 }],
    [{ x: -50, y: -10 }, { width: 1440, height: 900 }, { x: 0, y: 0 }],
    [{ x: 1800, y: 1000 }, undefined, { x: 1800, y: 1000 }],
  ])('%o on a screen of %o opens at %o', (spot, screen, expected) => {
    expect(onScreen(spot, screen)).toEqual(expected);
  });

  it('wins over the default spot and is not moved for the controls', () => {
    expect(overlaySpot({ x: 1196, y: 60 }, { width: 1440, height: 900 }, [TITLE_BUTTONS])).toEqual({ x: 1196, y: 60 });
    expect(overlaySpot(undefined, { width: 1440, height: 900 }, [TITLE_BUTTONS])).toEqual({ x: 1196, y: 100 });
  });
});
