import { afterEach, describe, expect, it, vi } from 'vitest';
import type { HostBridge } from './bridge-types';
import { currentWindow, hostCall, hostEmit, hostListen, hostTry } from './host';

function stubHost(bridge: Partial<HostBridge>) {
  vi.stubGlobal('window', { __KIVORO__: { windowLabel: 'main', ...bridge } });
}

afterEach(() => vi.unstubAllGlobals());

describe('host wrapper', () => {
  it('does nothing outside the host', async () => {
    vi.stubGlobal('window', {});
    expect(await hostCall('app.version')).toBeUndefined();
    expect(await hostTry('updater.check')).toEqual({ error: 'sem host' });
    await currentWindow.close();
    await expect(hostEmit('voice-overlay-ready', {})).resolves.toBeUndefined();
    const stop = await hostListen('voice-overlay-state', () => {});
    await expect(stop()).resolves.toBeUndefined();
  });

  it('passes operations through and turns refusals into nothing', async () => {
    const invoke = vi.fn(async (operation: string, args?: object) => {
      if (operation === 'app.version') return '0.2.3';
      if (operation === 'window.close') return args;
      throw 'operation not permitted';
    });
    stubHost({ invoke });
    expect(await hostCall('app.version')).toBe('0.2.3');
    await currentWindow.close();
    expect(invoke).toHaveBeenLastCalledWith('window.close', { label: 'main' });
    expect(await hostCall('process.restart')).toBeUndefined();
    expect(await hostTry('updater.downloadAndInstall')).toEqual({ error: 'operation not permitted' });
  });

  it('hands listeners the payload only, and a failing listen or unlisten stays quiet', async () => {
    const seen: unknown[] = [];
    stubHost({
      listen: async (_event, handler) => {
        handler({ event: 'voice-overlay-action', id: 1, payload: { action: 'mute' } });
        return async () => {
          throw 'window gone';
        };
      },
    });
    const stop = await hostListen('voice-overlay-action', (payload) => seen.push(payload));
    expect(seen).toEqual([{ action: 'mute' }]);
    await expect(stop()).resolves.toBeUndefined();

    stubHost({ listen: () => Promise.reject('refused'), emit: () => Promise.reject('refused') });
    await expect(hostListen('voice-overlay-action', () => {})).resolves.toBeTypeOf('function');
    await expect(hostEmit('voice-overlay-action', { action: 'leave' })).resolves.toBeUndefined();
  });
});
