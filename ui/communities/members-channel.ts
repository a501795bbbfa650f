import type { FeedBinding, LiveFeed } from '$lib/backend/live-feed';
import type { OpenLiveFeed } from '$lib/backend/live-feed';

export type { LiveFeed };

export type OpenMembersFeed = (serverId: string, onChange: () => void) => LiveFeed;

const WATCHED_TABLES = ['server_members', 'tags', 'member_tags'] as const;

/**
 * `members:<id>`: any change to memberships, tags or member tags of the community. The event's
 * content is not read; the caller reloads the whole member list, also after a renewed channel
 * is joined, for what changed while it switched.
 */
export function membersFeedOn(openFeed: OpenLiveFeed): OpenMembersFeed {
  return (serverId, onChange) =>
    openFeed(`members:${serverId}`, {
      bind(channel) {
        for (const table of WATCHED_TABLES) {
          channel.on('postgres_changes', { event: '*', schema: 'public', table, filter: `server_id=eq.${serverId}` }, () => onChange());
        }
      },
      caughtUp: onChange,
    } satisfies FeedBinding);
}
