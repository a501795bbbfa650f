import type { RealtimeAccess } from './realtime-access';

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
    const channel = realtime.open(`members:${serverId}`);
    for (const table of WATCHED_TABLES) {
      channel.on('postgres_changes', { event: '*', schema: 'public', table, filter: `server_id=eq.${serverId}` }, () => onChange());
    }
    channel.subscribe();
    let left = false;
    return {
      async leave() {
        if (left) return;
        left = true;
        try {
          await realtime.remove(channel);
        } catch {
          // A channel whose socket already closed is gone anyway.
        }
      },
    };
  };
}
