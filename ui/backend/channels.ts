// Every realtime channel of the pages is opened here, so that all of them are private channels:
// the backend's policies decide who may join, listen and send.
import type { RealtimeChannel } from '@supabase/supabase-js';
import { backend } from './client';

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

/** Leaves a channel (untracking presence first when asked) and forgets it. */
export async function closeChannel(channel: RealtimeChannel, options: { untrack?: boolean } = {}): Promise<void> {
  if (options.untrack) {
    try {
      await channel.untrack();
    } catch {
      // Leaving removes the presence anyway.
    }
  }
  await backend.removeChannel(channel);
}
