import { describe, expect, it, vi } from 'vitest';
import type { RealtimeChannel } from '@supabase/supabase-js';
import type { FeedBinding } from '$lib/backend/live-feed';
import { membersFeedOn } from './members-channel';

describe('members feed', () => {
  it('listens to memberships, tags and member tags of the community, and reloads after a renewed join', () => {
    let binding: FeedBinding | null = null;
    const openFeed = vi.fn((_name: string, b: FeedBinding) => ((binding = b), { leave: async () => {} }));
    const onChange = vi.fn();
    membersFeedOn(openFeed)('S', onChange);
    expect(openFeed.mock.calls[0]![0]).toBe('members:S');
    const on = vi.fn();
    binding!.bind({ on } as unknown as RealtimeChannel);
    expect(on.mock.calls.map((call) => call[1])).toEqual(
      ['server_members', 'tags', 'member_tags'].map((table) => ({ event: '*', schema: 'public', table, filter: 'server_id=eq.S' })),
    );
    (on.mock.calls[1]![2] as () => void)();
    binding!.caughtUp!();
    expect(onChange).toHaveBeenCalledTimes(2);
  });
});
