import { describe, expect, it, vi } from 'vitest';
import type { RealtimeChannel } from '@supabase/supabase-js';
import { GlobalPresence } from './global-presence.svelte';
import { onlineIdsFrom } from './online-set';
import { settle } from './fake-community-backend';

describe('online ids from the presence state', () => {
  it.each([
    ['one entry per key', { a: [{ user_id: 'a' }], b: [{ user_id: 'b' }] }, ['a', 'b']],
    ['two pages of one user stay one id', { a: [{ user_id: 'a' }, { user_id: 'a' }] }, ['a']],
    ['the payload id counts, not the key', { key: [{ user_id: 'real' }] }, ['real']],
    ['the last payload of a key decides', { a: [{ user_id: 'a' }, {}] }, []],
    ['a payload without user_id adds nothing', { a: [{}], b: [{ user_id: '' }], c: [{ user_id: 7 }] }, []],
    ['empty state', {}, []],
  ])('%s', (_label, state, expected) => {
    expect([...onlineIdsFrom(state as never)].sort()).toEqual(expected);
  });
});

function fakeChannel() {
  let statusCallback: (status: string) => void = () => {};
  const presenceHandlers: (() => void)[] = [];
  let state: Record<string, { user_id?: string }[]> = {};
  const channel = {
    on: vi.fn((_type: string, _filter: unknown, handler: () => void) => {
      presenceHandlers.push(handler);
      return channel;
    }),
    subscribe: vi.fn((callback: (status: string) => void) => {
      statusCallback = callback;
      return channel;
    }),
    presenceState: () => state,
    track: vi.fn(async () => 'ok'),
    untrack: vi.fn(async () => {
      throw new Error('socket gone');
    }),
  };
  return {
    channel,
    status: (s: string) => statusCallback(s),
    sync: (next: typeof state) => {
      state = next;
      presenceHandlers.forEach((h) => h());
    },
  };
}

function setup() {
  const channels: ReturnType<typeof fakeChannel>[] = [];
  const remove = vi.fn(async () => {});
  const presence = new GlobalPresence((_name: string) => {
    const fake = fakeChannel();
    channels.push(fake);
    return { opened: Promise.resolve(fake.channel as unknown as RealtimeChannel), leave: remove };
  });
  return { presence, channels, remove };
}

describe('global presence', () => {
  it('joins once per sign-in, tracks on SUBSCRIBED, and rebuilds on presence events', async () => {
    const { presence, channels } = setup();
    presence.join('me');
    presence.join('me');
    await settle();
    expect(channels).toHaveLength(1);
    channels[0]!.status('CHANNEL_ERROR');
    channels[0]!.status('SUBSCRIBED');
    expect(channels[0]!.channel.track).toHaveBeenCalledExactlyOnceWith({ user_id: 'me' });
    channels[0]!.sync({ me: [{ user_id: 'me' }], b: [{ user_id: 'b' }] });
    expect([presence.isOnline('b'), presence.isOnline('c')]).toEqual([true, false]);
    channels[0]!.sync({ me: [{ user_id: 'me' }] });
    expect(presence.isOnline('b')).toBe(false);
  });

  it('after leaving, a late SUBSCRIBED or sync of the old channel changes nothing', async () => {
    const { presence, channels, remove } = setup();
    presence.join('me');
    await settle();
    channels[0]!.sync({ b: [{ user_id: 'b' }] });
    await presence.leave();
    expect(remove).toHaveBeenCalledOnce();
    expect(presence.onlineMap.size).toBe(0);
    channels[0]!.status('SUBSCRIBED');
    channels[0]!.sync({ b: [{ user_id: 'b' }] });
    await settle();
    expect(channels[0]!.channel.track).not.toHaveBeenCalled();
    expect(presence.isOnline('b')).toBe(false);
    presence.join('me');
    await settle();
    expect(channels).toHaveLength(2);
  });

  it('does nothing without a user', async () => {
    const { presence, channels } = setup();
    presence.join(null);
    await settle();
    expect(channels).toHaveLength(0);
  });
});
