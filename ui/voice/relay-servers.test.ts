import { describe, expect, it, vi } from 'vitest';
import { credentialUrl, RELAY_CACHE_MS, RelayServers } from './relay-servers';

const settings = { relayHost: 'relay.example:443', relayApiKey: 'k e y', stunHost: 'stun.example:19302' };
const turn = [{ urls: 'turn:relay.example', username: 'u', credential: 'c' }];
const answer = (ok: boolean, body: unknown) => async () => ({ ok, json: async () => body });

describe('relay servers', () => {
  it('starts with the STUN entry and asks the provider with the API key', async () => {
    const fetcher = vi.fn(answer(true, turn));
    const relay = new RelayServers(settings, fetcher);
    expect(relay.current).toEqual([{ urls: 'stun:stun.example:19302' }]);
    await relay.refresh();
    expect(fetcher).toHaveBeenCalledWith('https://relay.example:443/api/v1/turn/credentials?apiKey=k%20e%20y');
    expect(relay.current).toEqual(turn);
    expect(credentialUrl({ relayHost: '127.0.0.1:54321', relayApiKey: 'k' })).toBe('http://127.0.0.1:54321/api/v1/turn/credentials?apiKey=k');
  });

  it.each([
    ['an empty list', answer(true, [])],
    ['an object', answer(true, { urls: 'turn:x' })],
    ['an error status', answer(false, turn)],
    ['a network failure', async () => Promise.reject(new Error('offline'))],
    ['a body that is not JSON', async () => ({ ok: true, json: async () => Promise.reject(new SyntaxError('bad')) })],
  ])('%s keeps the current list and tries again next time', async (_, fetcher) => {
    const spy = vi.fn(fetcher as () => Promise<{ ok: boolean; json(): Promise<unknown> }>);
    const relay = new RelayServers(settings, spy);
    await relay.refresh();
    await relay.refresh();
    expect(relay.current).toEqual(relay.defaultList);
    expect(spy).toHaveBeenCalledTimes(2);
  });

  it('keeps a good list for 20 minutes, then fetches again', async () => {
    let now = 1_000_000;
    const fetcher = vi.fn(answer(true, turn));
    const relay = new RelayServers(settings, fetcher, () => now);
    await relay.refresh();
    now += RELAY_CACHE_MS - 1;
    await relay.refresh();
    expect(fetcher).toHaveBeenCalledTimes(1);
    now += 1;
    await relay.refresh();
    expect(fetcher).toHaveBeenCalledTimes(2);
  });
});
