import type { RealtimeChannel } from '@supabase/supabase-js';
import type { RealtimeAccess } from '$lib/backend/tracked-realtime';
import type { GlobalPresence as GlobalPresencePayload } from '../backend/realtime-payloads';
import { onlineIdsFrom, type PresenceState } from './online-set';

export const GLOBAL_PRESENCE_CHANNEL = 'presence:global';


/** The presence channel while held; it is created once an earlier one has finished leaving. */
interface Holding {
  channel: RealtimeChannel | null;
}

/** Who has the program open and signed in, from `presence:global`. */
export class GlobalPresence {
  onlineMap = $state<ReadonlyMap<string, true>>(new Map());

  private held: Holding | null = null;

  constructor(private readonly realtime: RealtimeAccess) {}

  isOnline = (userId: string): boolean => this.onlineMap.has(userId);

  /** Called for every non-null session; a token refresh finds the channel held and does nothing. */
  join(userId: string | null | undefined): void {
    if (!userId || this.held !== null) return;
    const holding: Holding = { channel: null };
    this.held = holding;
    void this.realtime.whenFree(GLOBAL_PRESENCE_CHANNEL).then(() => {
      if (this.held !== holding) return;
      const channel = this.realtime.open(GLOBAL_PRESENCE_CHANNEL, userId);
      holding.channel = channel;
      const rebuild = () => {
        if (this.held !== holding) return;
        this.onlineMap = new Map([...onlineIdsFrom(channel.presenceState() as PresenceState)].map((id) => [id, true]));
      };
      for (const event of ['sync', 'join', 'leave'] as const) {
        channel.on('presence', { event } as never, rebuild);
      }
      channel.subscribe((status) => {
        // A late answer of a channel that was left must not announce the user again.
        if (status !== 'SUBSCRIBED' || this.held !== holding) return;
        void channel.track({ user_id: userId } satisfies GlobalPresencePayload).catch(() => {});
      });
    });
  }

  /** Sign-out and page teardown. */
  async leave(): Promise<void> {
    const holding = this.held;
    this.held = null;
    if (holding === null) return;
    this.onlineMap = new Map();
    const channel = holding.channel;
    if (channel === null) return;
    try {
      await channel.untrack();
    } catch {
      // Leaving anyway.
    }
    try {
      await this.realtime.remove(channel);
    } catch {
      // Leaving anyway.
    }
  }
}
