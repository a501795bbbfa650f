// Unread marks on the text channels of the selected community, fed by `unread:<community>`.
import type { LiveFeed, OpenLiveFeed } from '../backend/live-feed';
import { marksUnread, readLastRead, storeLastRead, unreadFilter, type UnreadCandidate } from './unread';

/**
 * How far back a renewed channel looks for inserts it may have missed while it switched. Generous,
 * since a row already marked or read leaves no second mark, and the client's clock may run ahead
 * of the backend's.
 */
export const CATCH_UP_MARGIN_MS = 60_000;

export interface UnreadDeps {
  selectedChannelId(): string | null;
  me(): string | null;
  openFeed: OpenLiveFeed;
  /** Messages of these channels created after `since` (ISO text); empty on failure. */
  insertsSince(channelIds: readonly string[], since: string): Promise<UnreadCandidate[]>;
}

export class UnreadTracker {
  /** Channel id → true; marks only, never counts. Survives community changes and sign-out. */
  marks = $state.raw<Readonly<Record<string, true>>>({});
  private feed: LiveFeed | null = null;
  private followedKey = '';

  constructor(private readonly deps: UnreadDeps) {}

  has(channelId: string): boolean {
    return this.marks[channelId] === true;
  }

  markRead(channelId: string): void {
    storeLastRead(channelId);
    if (!this.has(channelId)) return;
    const { [channelId]: _dropped, ...rest } = this.marks;
    this.marks = rest;
  }

  /** Follows the selected community and its text channels; resubscribes only when they change. */
  follow(communityId: string | null, textChannelIds: readonly string[]): void {
    const key = communityId === null ? '' : `${communityId}|${textChannelIds.join(',')}`;
    if (key === this.followedKey) return;
    this.followedKey = key;
    this.leaveFeed();
    if (communityId === null || textChannelIds.length === 0) return;
    const ids = [...textChannelIds];
    let listeningSince = Date.now();
    this.feed = this.deps.openFeed(`unread:${communityId}`, {
      bind: (channel) => {
        channel.on('postgres_changes', { event: 'INSERT', schema: 'public', table: 'messages', filter: unreadFilter(ids) }, (payload) =>
          this.onInsert(payload.new as UnreadCandidate),
        );
      },
      caughtUp: () => {
        const since = new Date(listeningSince - CATCH_UP_MARGIN_MS).toISOString();
        listeningSince = Date.now();
        void this.deps.insertsSince(ids, since).then((rows) => {
          if (key === this.followedKey) for (const row of rows) this.onInsert(row);
        });
      },
    });
  }

  /** Page teardown or sign-out. */
  leave(): void {
    this.followedKey = '';
    this.leaveFeed();
  }

  private leaveFeed(): void {
    const previous = this.feed;
    this.feed = null;
    void previous?.leave();
  }

  private onInsert(row: UnreadCandidate): void {
    if (!row || typeof row.channel_id !== 'string' || this.has(row.channel_id)) return;
    if (!marksUnread(row, this.deps.selectedChannelId(), this.deps.me(), readLastRead(row.channel_id))) return;
    this.marks = { ...this.marks, [row.channel_id]: true };
  }
}
