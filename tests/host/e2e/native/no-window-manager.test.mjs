// Without a window manager startSystemMove() is refused; a drag region then moves the window by the pointer.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { Display, HostSession, run, sleep, waitFor } from '../../harness/host-harness.mjs';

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
  await xdotool('mousemove', String(start.x + 150), String(start.y + 150));
  await sleep(150);
  await xdotool('mousedown', '1');
  await sleep(300);
  for (const step of [10, 30, 50, 70]) {
    await xdotool('mousemove', String(start.x + 150 + step), String(start.y + 150 + step / 2));
    await sleep(100);
  }
  await xdotool('mouseup', '1');
  await sleep(300);
  const end = await position();
  assert.deepEqual({ dx: end.x - start.x, dy: end.y - start.y }, { dx: 70, dy: 35 });
  await main.close();
});
