import type { RealtimeChannel } from '@supabase/supabase-js';

/** How this subsystem opens and closes realtime channels (always private, on the one client). */
export interface RealtimeAccess {
  open(name: string, presenceKey?: string): RealtimeChannel;
  /** Unsubscribes and forgets the channel, so the same name can be joined afresh later. */
  remove(channel: RealtimeChannel): Promise<unknown>;
}
