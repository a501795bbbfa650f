import type { ChannelHandle, OpenChannel } from '$lib/backend/channel-opener';
import type { GlobalPresence as GlobalPresencePayload } from '../backend/realtime-payloads';
import { onlineIdsFrom, type PresenceState } from './online-set';

export const GLOBAL_PRESENCE_CHANNEL = 'presence:global';

/**
 * Who has the program open and signed in, from `presence:global`. Unlike the other feeds it is
 * not opened afresh on a token refresh: leaving would show the user offline to everyone for a
 * moment, and the client passes the new token on to the held channel.
 */
export class GlobalPresence {
  onlineMap = $state<ReadonlyMap<string, true>>(new Map());

  private held: ChannelHandle | null = null;

  constructor(private readonly open: OpenChannel) {}

  isOnline = (userId: string): boolean => this.onlineMap.has(userId);

  /** Called for every non-null session; a token refresh finds the channel held and does nothing. */
  join(userId: string | null | undefined): void {
    if (!userId || this.held !== null) return;
    const handle = this.open(GLOBAL_PRESENCE_CHANNEL, { presenceKey: userId });
    this.held = handle;
    void handle.opened.then((channel) => {
      if (!channel || this.held !== handle) return;
      const rebuild = () => {
        if (this.held !== handle) return;
        this.onlineMap = new Map([...onlineIdsFrom(channel.presenceState() as PresenceState)].map((id) => [id, true]));
      };
      for (const event of ['sync', 'join', 'leave'] as const) {
        channel.on('presence', { event } as never, rebuild);
      }
      channel.subscribe((status) => {
        // A late answer of a channel that was left must not announce the user again.
        if (status !== 'SUBSCRIBED' || this.held !== handle) return;
        void channel.track({ user_id: userId } satisfies GlobalPresencePayload).catch(() => {});
      });
    });
  }

  /** Sign-out and page teardown. */
  async leave(): Promise<void> {
    const handle = this.held;
    this.held = null;
    if (handle === null) return;
    this.onlineMap = new Map();
    const channel = await handle.opened;
    try {
      await channel?.untrack();
    } catch {
      // Leaving anyway.
    }
    await handle.leave();
  }
}
