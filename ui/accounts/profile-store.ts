// The own `profiles` row through the backend client.
import { backend } from '$lib/backend/client';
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
    await backend.from('profiles').upsert({ id, username }, { onConflict: 'id' });
  },
};

/** Updates columns of the own row; true on success. */
export async function updateOwnProfile(
  id: string,
  values: { username?: string; status_text?: string | null; avatar_url?: string },
): Promise<boolean> {
  const { error } = await backend.from('profiles').update(values).eq('id', id);
  return error === null;
}
