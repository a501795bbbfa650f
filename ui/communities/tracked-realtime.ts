import type { RealtimeChannel } from '@supabase/supabase-js';
import type { RealtimeAccess } from './realtime-access';

export interface ChannelPrimitives {
  open(name: string, presenceKey?: string): RealtimeChannel;
  close(channel: RealtimeChannel): Promise<unknown>;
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
