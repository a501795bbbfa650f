// The client library hands back an existing channel object for a name that is still
// leaving, so a view that reopens a name waits until the old one has really left.
import type { RealtimeChannel } from '@supabase/supabase-js';
import { backend } from '../backend/client';
import { openChannel } from '../backend/channels';

export async function openFreshChannel(name: string): Promise<RealtimeChannel> {
  const topic = `realtime:${name}`;
  for (const stale of backend.getChannels().filter((c) => c.topic === topic)) {
    try {
      await backend.removeChannel(stale);
    } catch {
      // Gone either way once its socket is.
    }
  }
  return openChannel(name);
}
