import type { RealtimeChannel } from '@supabase/supabase-js';

/** How this subsystem opens and closes realtime channels (always private, on the one client). */
export interface RealtimeAccess {
  /**
   * Resolves once no earlier channel of this name is still leaving. The client hands back the
   * existing instance for a name it still holds, so a channel left and wanted again at once
   * (quick switching, sign-out then sign-in) must wait for the old one to go.
   */
  whenFree(name: string): Promise<void>;
  open(name: string, presenceKey?: string): RealtimeChannel;
  /** Unsubscribes and forgets the channel, so the same name can be joined afresh later. */
  remove(channel: RealtimeChannel): Promise<unknown>;
}
