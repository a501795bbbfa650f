import type { RealtimeChannel } from '@supabase/supabase-js';
import type { RealtimeAccess } from './tracked-realtime';

/** A live subscription that can be left; leaving twice is harmless. */
export interface LiveFeed {
  leave(): Promise<void>;
}

/**
 * Opens `name` once an earlier channel of that name has left, lets `bind` add its bindings,
 * and subscribes. Leaving before the channel opened means it is never opened.
 */
export function openLiveFeed(realtime: RealtimeAccess, name: string, bind: (channel: RealtimeChannel) => void): LiveFeed {
  let left = false;
  let channel: RealtimeChannel | null = null;
  const opened = realtime.whenFree(name).then(() => {
    if (left) return;
    channel = realtime.open(name);
    bind(channel);
    channel.subscribe();
  });
  return {
    async leave() {
      if (left) return;
      left = true;
      await opened;
      if (channel === null) return;
      try {
        await realtime.remove(channel);
      } catch {
        // A channel whose socket already closed is gone anyway.
      }
    },
  };
}
