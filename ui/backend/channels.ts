// Every realtime channel of the pages is opened here, so that all of them are private channels:
// the backend's policies decide who may join, listen and send.
import type { RealtimeChannel } from '@supabase/supabase-js';
import { backend } from './client';
import { trackedRealtime, type RealtimeAccess } from './tracked-realtime';

export interface ChannelOptions {
  /** Joins with presence under this key (the own user id). */
  presenceKey?: string;
}

export function openChannel(name: string, options: ChannelOptions = {}): RealtimeChannel {
  return backend.channel(name, {
    config: {
      private: true,
      broadcast: { self: false, ack: false },
      presence: { key: options.presenceKey ?? '', enabled: options.presenceKey !== undefined },
    },
  });
}

/** The one record of which channel names are still leaving, shared by every subsystem. */
export const realtime: RealtimeAccess = trackedRealtime({
  open: (name, presenceKey) => openChannel(name, presenceKey === undefined ? {} : { presenceKey }),
  close: (channel) => backend.removeChannel(channel),
});

/** Opens `name` once an earlier channel of that name has finished leaving. */
export async function openFreshChannel(name: string, options: ChannelOptions = {}): Promise<RealtimeChannel> {
  await realtime.whenFree(name);
  return openChannel(name, options);
}

/** Leaves a channel (untracking presence first when asked) and forgets it. */
export async function closeChannel(channel: RealtimeChannel, options: { untrack?: boolean } = {}): Promise<void> {
  if (options.untrack) {
    try {
      await channel.untrack();
    } catch {
      // Leaving removes the presence anyway.
    }
  }
  await realtime.remove(channel);
}
