import type { FriendshipRow } from '$lib/backend/rows';
import { openLiveFeed, type LiveFeed } from '$lib/backend/live-feed';
import type { RealtimeAccess } from '$lib/backend/tracked-realtime';

export const FRIENDSHIPS_CHANNEL = 'friendships-changes';

/** One change event of `friendships`; a DELETE carries only the old row's pair. */
export type FriendshipChange =
  | { eventType: 'INSERT' | 'UPDATE'; new: FriendshipRow }
  | { eventType: 'DELETE'; old: Partial<FriendshipRow> };

export type OpenFriendshipsFeed = (onChange: (change: FriendshipChange) => void) => LiveFeed;

/** Every change of `friendships`, unfiltered: the receiver drops rows that are not the user's. */
export function friendshipsFeedOn(realtime: RealtimeAccess): OpenFriendshipsFeed {
  return (onChange) =>
    openLiveFeed(realtime, FRIENDSHIPS_CHANNEL, (channel) => {
      channel.on('postgres_changes', { event: '*', schema: 'public', table: 'friendships' }, (payload) =>
        onChange(payload as unknown as FriendshipChange),
      );
    });
}
