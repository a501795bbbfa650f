import type { FriendshipRow } from '$lib/backend/rows';
import type { LiveFeed, OpenLiveFeed } from '$lib/backend/live-feed';

export const FRIENDSHIPS_CHANNEL = 'friendships-changes';

/** One change event of `friendships`; a DELETE carries only the old row's pair. */
export type FriendshipChange =
  | { eventType: 'INSERT' | 'UPDATE'; new: FriendshipRow }
  | { eventType: 'DELETE'; old: Partial<FriendshipRow> };

export interface FriendshipsListener {
  onChange(change: FriendshipChange): void;
  /** A renewed channel is joined: the list is read again for what changed while it switched. */
  caughtUp(): void;
}

export type OpenFriendshipsFeed = (listener: FriendshipsListener) => LiveFeed;

/** Every change of `friendships`, unfiltered: the receiver drops rows that are not the user's. */
export function friendshipsFeedOn(openFeed: OpenLiveFeed): OpenFriendshipsFeed {
  return (listener) =>
    openFeed(FRIENDSHIPS_CHANNEL, {
      bind(channel) {
        channel.on('postgres_changes', { event: '*', schema: 'public', table: 'friendships' }, (payload) =>
          listener.onChange(payload as unknown as FriendshipChange),
        );
      },
      caughtUp: () => listener.caughtUp(),
    });
}
