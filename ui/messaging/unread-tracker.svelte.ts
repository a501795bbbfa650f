// Unread marks on the text channels of the selected community, fed by `unread:<community>`.
import type { RealtimeChannel } from '@supabase/supabase-js';
import { closeChannel, openFreshChannel } from '../backend/channels';
import { marksUnread, readLastRead, storeLastRead, unreadFilter, type UnreadCandidate } from './unread';

export class UnreadTracker {
  /** Channel id → true; marks only, never counts. Survives community changes and sign-out. */
  marks = $state.raw<Readonly<Record<string, true>>>({});
  private channel: RealtimeChannel | null = null;
  private followedKey = '';

  constructor(
    private readonly selectedChannelId: () => string | null,
    private readonly me: () => string | null,
  ) {}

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
    this.leaveChannel();
    if (communityId === null || textChannelIds.length === 0) return;
    void this.subscribe(key, communityId, [...textChannelIds]);
  }

  private async subscribe(key: string, communityId: string, textChannelIds: string[]): Promise<void> {
    const channel = await openFreshChannel(`unread:${communityId}`);
    if (key !== this.followedKey) return;
    channel.on(
      'postgres_changes',
      { event: 'INSERT', schema: 'public', table: 'messages', filter: unreadFilter(textChannelIds) },
      (payload) => this.onInsert(payload.new as UnreadCandidate),
    );
    channel.subscribe();
    this.channel = channel;
  }

  /** Page teardown or sign-out. */
  leave(): void {
    this.followedKey = '';
    this.leaveChannel();
  }

  private leaveChannel(): void {
    const previous = this.channel;
    this.channel = null;
    if (previous) void closeChannel(previous).catch(() => {});
  }

  private onInsert(row: UnreadCandidate): void {
    if (!row || typeof row.channel_id !== 'string' || this.has(row.channel_id)) return;
    if (!marksUnread(row, this.selectedChannelId(), this.me(), readLastRead(row.channel_id))) return;
    this.marks = { ...this.marks, [row.channel_id]: true };
  }
}
