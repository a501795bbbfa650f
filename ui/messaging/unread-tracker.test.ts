import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FeedBinding } from '$lib/backend/live-feed';
import { CATCH_UP_MARGIN_MS, UnreadTracker } from './unread-tracker.svelte';
import type { UnreadCandidate } from './unread';

const settle = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

function setUp(found: UnreadCandidate[]) {
  const bindings: FeedBinding[] = [];
  const insertsSince = vi.fn(async (_ids: readonly string[], _since: string) => found);
  const tracker = new UnreadTracker({
    selectedChannelId: () => 'open',
    me: () => 'me',
    openFeed: (_name, binding) => (bindings.push(binding), { leave: async () => {} }),
    insertsSince,
  });
  return { tracker, bindings, insertsSince };
}

afterEach(() => vi.useRealTimers());

describe('unread marks after a renewed channel', () => {
  it('reads the inserts since the last confirmed join, with a margin, and marks by the usual rules', async () => {
    vi.useFakeTimers({ now: Date.UTC(2026, 0, 1, 12) });
    const row = (channel_id: string, author_id: string): UnreadCandidate => ({ channel_id, author_id, created_at: '2026-01-01T12:00:30.000Z' });
    const { tracker, bindings, insertsSince } = setUp([row('a', 'other'), row('b', 'me'), row('open', 'other'), row('a', 'other')]);
    tracker.follow('S', ['a', 'b', 'open']);
    vi.setSystemTime(Date.UTC(2026, 0, 1, 13));
    bindings[0]!.caughtUp!();
    await settle();
    expect(insertsSince).toHaveBeenCalledWith(['a', 'b', 'open'], new Date(Date.UTC(2026, 0, 1, 12) - CATCH_UP_MARGIN_MS).toISOString());
    expect(tracker.marks).toEqual({ a: true });
    // The next catch-up starts from this one.
    bindings[0]!.caughtUp!();
    expect(insertsSince.mock.calls[1]![1]).toBe(new Date(Date.UTC(2026, 0, 1, 13) - CATCH_UP_MARGIN_MS).toISOString());
  });

  it('a catch-up that answers after the community changed marks nothing', async () => {
    const { tracker, bindings } = setUp([{ channel_id: 'a', author_id: 'other', created_at: '2026-01-01T12:00:30.000Z' }]);
    tracker.follow('S', ['a']);
    bindings[0]!.caughtUp!();
    tracker.follow('T', ['c']);
    await settle();
    expect(tracker.marks).toEqual({});
  });
});
