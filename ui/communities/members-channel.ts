import type { RealtimeChannel } from '@supabase/supabase-js';
import type { RealtimeAccess } from '$lib/backend/tracked-realtime';

/** A live subscription that can be left; leaving twice is harmless. */
export interface LiveFeed {
  leave(): Promise<void>;
}

export type OpenMembersFeed = (serverId: string, onChange: () => void) => LiveFeed;

const WATCHED_TABLES = ['server_members', 'tags', 'member_tags'] as const;

/**
 * `members:<id>`: any change to memberships, tags or member tags of the community. The event's
 * content is not read; the caller reloads the whole member list.
 */
export function membersFeedOn(realtime: RealtimeAccess): OpenMembersFeed {
  return (serverId, onChange) => {
    const name = `members:${serverId}`;
    let left = false;
    let channel: RealtimeChannel | null = null;
    const opened = realtime.whenFree(name).then(() => {
      if (left) return;
      channel = realtime.open(name);
      for (const table of WATCHED_TABLES) {
        channel.on('postgres_changes', { event: '*', schema: 'public', table, filter: `server_id=eq.${serverId}` }, () => onChange());
      }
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
