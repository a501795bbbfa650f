import type { RealtimeChannel } from '@supabase/supabase-js';

export interface ChannelPrimitives {
  open(name: string, presenceKey?: string): RealtimeChannel;
  close(channel: RealtimeChannel): Promise<unknown>;
}

/** How the pages open and close realtime channels (always private, on the one client). */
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

/** Remembers which names are still leaving, so the next `whenFree` of a name waits for them. */
export function trackedRealtime(base: ChannelPrimitives): RealtimeAccess {
  const leaving = new Map<string, Promise<unknown>>();
  return {
    async whenFree(name) {
      await leaving.get(name)?.catch(() => {});
    },
    open: (name, presenceKey) => base.open(name, presenceKey),
    remove(channel) {
      const name = channel.subTopic;
      const done = base.close(channel).finally(() => {
        if (leaving.get(name) === done) leaving.delete(name);
      });
      leaving.set(name, done);
      return done;
    },
  };
}
