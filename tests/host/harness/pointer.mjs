// Real pointer input on a test display through xdotool, for what only the window system sees: window moves,
// resizes and double presses on a drag region. The pauses pace the input as a hand does, since the toolkit starts
// a window move or resize only from a press it has already taken and follows the motion after it; they are the
// only clock-paced steps of a gesture, and whatever the gesture causes is waited for by the test.
import { run } from './host-harness.mjs';

const pace = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const BEFORE_PRESS_MS = 150;
const AFTER_PRESS_MS = 300;
const BETWEEN_MOVES_MS = 150;
const BEFORE_RELEASE_MS = 300;
// Presses within the toolkit's double-press interval of the last gesture would join it, and the toolkit decides
// between maximise and restore from the window state it has taken in.
const BEFORE_DOUBLE_PRESS_MS = 500;

const xdotool = (display, ...args) => run('xdotool', args.map(String), display.env());

/** Presses the left button at the first point, moves through the others and releases at the last one. */
export async function dragWithPointer(display, [from, ...path]) {
  await xdotool(display, 'mousemove', from.x, from.y);
  await pace(BEFORE_PRESS_MS);
  await xdotool(display, 'mousedown', 1);
  await pace(AFTER_PRESS_MS);
  for (const [i, point] of path.entries()) {
    await xdotool(display, 'mousemove', point.x, point.y);
    await pace(i === path.length - 1 ? BEFORE_RELEASE_MS : BETWEEN_MOVES_MS);
  }
  await xdotool(display, 'mouseup', 1);
}

/** Two presses of the left button at the point, as a double press. */
export async function doublePressWithPointer(display, point) {
  await xdotool(display, 'mousemove', point.x, point.y);
  await pace(BEFORE_DOUBLE_PRESS_MS);
  await xdotool(display, 'click', '--repeat', 2, '--delay', 80, 1);
}
