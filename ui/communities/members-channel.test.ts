import { describe, expect, it, vi } from 'vitest';
import type { RealtimeChannel } from '@supabase/supabase-js';
import { membersFeedOn } from './members-channel';
import { trackedRealtime } from '$lib/backend/tracked-realtime';
import { settle } from './fake-community-backend';

/** Like the client: a name still held hands back the same instance until its close completes. */
function fakeClient() {
  const held = new Map<string, { subTopic: string; on: ReturnType<typeof vi.fn>; subscribe: ReturnType<typeof vi.fn> }>();
  const closes: (() => void)[] = [];
  const created: string[] = [];
  const open = (name: string) => {
    let channel = held.get(name);
    if (!channel) {
      created.push(name);
      channel = { subTopic: name, on: vi.fn(() => channel), subscribe: vi.fn(() => channel) };
      held.set(name, channel);
    }
    return channel as unknown as RealtimeChannel;
  };
  const close = (channel: RealtimeChannel) =>
    new Promise<void>((done) => closes.push(() => (held.delete(channel.subTopic), done())));
  return { open, close, closes, created, held };
}

describe('members feed', () => {
  it('listens to memberships, tags and member tags of the community', async () => {
    const client = fakeClient();
    const onChange = vi.fn();
    membersFeedOn(trackedRealtime(client))('S', onChange);
    await settle();
    const channel = client.held.get('members:S')!;
    expect(channel.on.mock.calls.map((call) => call[1])).toEqual(
      ['server_members', 'tags', 'member_tags'].map((table) => ({ event: '*', schema: 'public', table, filter: 'server_id=eq.S' })),
    );
    (channel.on.mock.calls[1]![2] as () => void)();
    expect(onChange).toHaveBeenCalledOnce();
    expect(channel.subscribe).toHaveBeenCalledOnce();
  });

  it('a community left and selected again at once gets a fresh channel once the old one is gone', async () => {
    const client = fakeClient();
    const open = membersFeedOn(trackedRealtime(client));
    const first = open('S', () => {});
    await settle();
    void first.leave();
    await settle();
    open('S', () => {});
    await settle();
    expect(client.created).toEqual(['members:S']);
    client.closes.shift()!();
    await settle();
    expect(client.created).toEqual(['members:S', 'members:S']);
    expect(client.held.get('members:S')!.subscribe).toHaveBeenCalledOnce();
  });

  it('a feed left before its channel opened never opens one', async () => {
    const client = fakeClient();
    const feed = membersFeedOn(trackedRealtime(client))('S', () => {});
    await feed.leave();
    await settle();
    expect(client.created).toEqual([]);
  });
});
