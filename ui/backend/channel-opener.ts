// Opening realtime channels on a client. The client hands back the instance it still holds for
// a name, and subscribing that one again throws, so a name is opened only once its earlier
// holder has finished leaving.
import type { RealtimeChannel, SupabaseClient } from '@supabase/supabase-js';

export interface ChannelOptions {
  /** Joins with presence under this key (the own user id). */
  presenceKey?: string;
}

export interface ChannelHandle {
  /** The fresh channel, with no bindings and not subscribed; null when left before it opened. */
  readonly opened: Promise<RealtimeChannel | null>;
  /** Leaves once (later calls share the first); resolves when the name is free again. Never rejects. */
  leave(): Promise<void>;
}

export type OpenChannel = (name: string, options?: ChannelOptions) => ChannelHandle;

export type ChannelClient = Pick<SupabaseClient, 'channel' | 'removeChannel'>;

/** Every channel it opens is private: the backend's policies decide who may join, listen and send. */
export function channelOpener(client: ChannelClient): OpenChannel {
  /** Per name: settles once the newest holder asked for has let go of it. */
  const released = new Map<string, Promise<void>>();
  return (name, options = {}) => {
    const earlier = released.get(name) ?? Promise.resolve();
    let release!: () => void;
    const free = new Promise<void>((resolve) => (release = resolve));
    released.set(name, free);
    void free.then(() => {
      if (released.get(name) === free) released.delete(name);
    });
    let left = false;
    const opened = earlier.then(() => (left ? null : client.channel(name, privateConfig(options))));
    let leaving: Promise<void> | null = null;
    return {
      opened,
      leave() {
        leaving ??= (async () => {
          left = true;
          const channel = await opened;
          try {
            if (channel) await client.removeChannel(channel);
          } catch {
            // A channel whose socket already closed is gone anyway.
          } finally {
            release();
          }
        })();
        return leaving;
      },
    };
  };
}

function privateConfig({ presenceKey }: ChannelOptions) {
  return {
    config: {
      private: true,
      broadcast: { self: false, ack: false },
      presence: { key: presenceKey ?? '', enabled: presenceKey !== undefined },
    },
  };
}
