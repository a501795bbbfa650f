import type { RealtimeChannel } from '@supabase/supabase-js';
import type { FriendshipRow } from '$lib/backend/rows';
import type { RealtimeAccess } from '$lib/backend/tracked-realtime';

export const FRIENDSHIPS_CHANNEL = 'friendships-changes';

/** One change event of `friendships`; a DELETE carries only the old row's pair. */
export type FriendshipChange =
  | { eventType: 'INSERT' | 'UPDATE'; new: FriendshipRow }
  | { eventType: 'DELETE'; old: Partial<FriendshipRow> };

export interface FriendshipsFeed {
  leave(): Promise<void>;
}

export type OpenFriendshipsFeed = (onChange: (change: FriendshipChange) => void) => FriendshipsFeed;

/** Every change of `friendships`, unfiltered: the receiver drops rows that are not the user's. */
export function friendshipsFeedOn(realtime: RealtimeAccess): OpenFriendshipsFeed {
  return (onChange) => {
    let left = false;
    let channel: RealtimeChannel | null = null;
    const opened = realtime.whenFree(FRIENDSHIPS_CHANNEL).then(() => {
      if (left) return;
      channel = realtime.open(FRIENDSHIPS_CHANNEL);
      channel.on('postgres_changes', { event: '*', schema: 'public', table: 'friendships' }, (payload) =>
        onChange(payload as unknown as FriendshipChange),
      );
      channel.subscribe();
    });
    return {
      async leave() {
        if (left) return;
        left = true;
        await opened;
        if (channel === null) return;
        try {
          await realtime.remove(channel);
        } catch {
          // A channel whose socket already closed is gone anyway.
        }
      },
    };
  };
}
