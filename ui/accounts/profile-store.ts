// The own `profiles` row through the backend client.
import { backend } from '$lib/backend/client';
import { nothing, outcome, type Outcome } from '$lib/backend/outcome';
import type { OwnProfileRow, ProfileStore } from './profile-bootstrap';

export const backendProfileStore: ProfileStore = {
  async readOwn(id) {
    const { data, error } = await backend
      .from('profiles')
      .select('username, avatar_url, status_text')
      .eq('id', id)
      .maybeSingle<OwnProfileRow>();
    return { row: error ? null : data, failed: error !== null };
  },
  async upsertName(id, username) {
    const { data, error } = await backend.from('profiles').upsert({ id, username }, { onConflict: 'id' }).select('username').single();
    return error ? null : data.username;
  },
};

/** Updates columns of the own row. */
export async function updateOwnProfile(
  id: string,
  values: { username?: string; status_text?: string | null; avatar_url?: string },
): Promise<Outcome<null>> {
  return outcome(await backend.from('profiles').update(values).eq('id', id), nothing);
}
