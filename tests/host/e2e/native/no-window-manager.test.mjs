// Without a window manager startSystemMove() is refused; a drag region then moves the window by the pointer.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { Display, HostSession, run, waitFor } from '../../harness/host-harness.mjs';
import { dragWithPointer } from '../../harness/pointer.mjs';
import { settledValue } from '../../../lib/waits.mjs';

let display, host;

after(async () => {
  await host?.stop();
  await display?.stop();
});

test('a drag region moves the window by the pointer when no window manager runs', async () => {
  display = await Display.start();
  host = await HostSession.start({ display });
  const main = await host.page('main');
  await main.evaluate(`(() => {
    const region = document.createElement('div');
    region.setAttribute('data-drag-region', '');
    region.style.cssText = 'position:fixed;left:100px;top:100px;width:300px;height:120px;z-index:2147483647;background:#345';
    document.body.append(region);
  })()`);
  const xdotool = (...args) => run('xdotool', args, display.env());
  const id = await waitFor('the main window', async () => (await xdotool('search', '--name', '^Kivoro$')).stdout.trim().split('\n')[0]);
  const position = async () => {
    const [, x, y] = (await xdotool('getwindowgeometry', id)).stdout.match(/Position: (-?\d+),(-?\d+)/);
    return { x: Number(x), y: Number(y) };
  };
  const start = await position();
  const at = (dx, dy) => ({ x: start.x + 150 + dx, y: start.y + 150 + dy });
  await dragWithPointer(display, [at(0, 0), ...[10, 30, 50, 70].map((step) => at(step, step / 2))]);
  const end = await settledValue(position, ({ x, y }) => x - start.x === 70 && y - start.y === 35);
  assert.deepEqual({ dx: end.x - start.x, dy: end.y - start.y }, { dx: 70, dy: 35 });
  await main.close();
});
