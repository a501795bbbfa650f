// Finding and creating the one `dm_channels` row of a pair.
import type { Backend } from '$lib/backend/client';
import { outcome, type Outcome } from '$lib/backend/outcome';
import type { DirectPair } from './direct-pair';

export interface DirectChannels {
  /** The pair's channel id, or null when the pair has none yet. */
  find(pair: DirectPair): Promise<Outcome<string | null>>;
  /** Creates the pair's channel; fails when it already exists (the peer may have just made it). */
  create(pair: DirectPair): Promise<Outcome<string>>;
}

export function supabaseDirectChannels(db: Backend): DirectChannels {
  return {
    async find(pair) {
      const answer = await db.from('dm_channels').select('id').eq('user_a', pair.user_a).eq('user_b', pair.user_b).maybeSingle();
      return outcome(answer, (row) => row?.id ?? null);
    },
    async create(pair) {
      const answer = await db.from('dm_channels').insert(pair).select('id').single();
      return outcome(answer, (row) => row.id);
    },
  };
}
