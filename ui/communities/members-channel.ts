import { openLiveFeed, type LiveFeed } from '$lib/backend/live-feed';
import type { RealtimeAccess } from '$lib/backend/tracked-realtime';

export type { LiveFeed };

export type OpenMembersFeed = (serverId: string, onChange: () => void) => LiveFeed;

const WATCHED_TABLES = ['server_members', 'tags', 'member_tags'] as const;

/**
 * `members:<id>`: any change to memberships, tags or member tags of the community. The event's
 * content is not read; the caller reloads the whole member list.
 */
export function membersFeedOn(realtime: RealtimeAccess): OpenMembersFeed {
  return (serverId, onChange) =>
    openLiveFeed(realtime, `members:${serverId}`, (channel) => {
      for (const table of WATCHED_TABLES) {
        channel.on('postgres_changes', { event: '*', schema: 'public', table, filter: `server_id=eq.${serverId}` }, () => onChange());
      }
    });
}
