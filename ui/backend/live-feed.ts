import type { RealtimeChannel } from '@supabase/supabase-js';
import type { ChannelHandle, OpenChannel } from './channel-opener';

/** A live subscription that can be left; leaving twice is harmless. */
export interface LiveFeed {
  leave(): Promise<void>;
}

export interface FeedBinding {
  /** Adds the bindings to each fresh channel before it subscribes. */
  bind(channel: RealtimeChannel): void;
  /**
   * A subscription after the first is confirmed (a renewed channel, or a rejoin after the
   * connection dropped): whatever changed while none was listening is read again here.
   */
  caughtUp?(): void;
}

export type OpenLiveFeed = (name: string, binding: FeedBinding) => LiveFeed;

/**
 * Feeds that open `name` through `open`, bind and subscribe, and open it afresh (the old channel
 * left first) whenever `onRenewal` reports a renewed session. Left before it opened, a feed never
 * subscribes.
 */
export function liveFeedOpener(open: OpenChannel, onRenewal: (listener: () => void) => () => void): OpenLiveFeed {
  return (name, binding) => {
    let current: ChannelHandle | null = null;
    let opens = 0;
    const subscribe = () => {
      const handle = open(name);
      current = handle;
      const renewed = ++opens > 1;
      let joins = 0;
      void handle.opened.then((channel) => {
        if (!channel || current !== handle) return;
        binding.bind(channel);
        channel.subscribe((status) => {
          if (status !== 'SUBSCRIBED' || current !== handle) return;
          if (renewed || ++joins > 1) binding.caughtUp?.();
        });
      });
    };
    const offRenewal = onRenewal(() => {
      void current?.leave();
      subscribe();
    });
    subscribe();
    let leaving: Promise<void> | null = null;
    return {
      leave() {
        leaving ??= (async () => {
          offRenewal();
          const handle = current;
          current = null;
          await handle?.leave();
        })();
        return leaving;
      },
    };
  };
}
