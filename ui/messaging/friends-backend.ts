import type { Backend } from '$lib/backend/client';
import { nothing, outcome, type Outcome } from '$lib/backend/outcome';
import type { FriendProfile, FriendshipRecord } from './friend-lists';

const FRIENDSHIP_COLUMNS = 'requester_id, addressee_id, status, created_at';
const FRIEND_PROFILE_COLUMNS = 'id, username, avatar_url, status_text';

/** The backend operations of the friends list; the fake in unit tests implements the same. */
export interface FriendsBackend {
  listFriendships(me: string): Promise<Outcome<FriendshipRecord[]>>;
  listProfiles(ids: readonly string[]): Promise<Outcome<FriendProfile[]>>;
  /** The one profile with exactly this user name; none when there is none or more than one. */
  findByUsername(username: string): Promise<Outcome<FriendProfile | null>>;
  sendRequest(me: string, addresseeId: string): Promise<Outcome<null>>;
  accept(requesterId: string, addresseeId: string): Promise<Outcome<null>>;
  remove(requesterId: string, addresseeId: string): Promise<Outcome<null>>;
}

export function supabaseFriendsBackend(db: Backend): FriendsBackend {
  return {
    async listFriendships(me) {
      const result = await db.from('friendships').select(FRIENDSHIP_COLUMNS).or(`requester_id.eq.${me},addressee_id.eq.${me}`);
      return outcome(result, (rows): FriendshipRecord[] => rows ?? []);
    },
    async listProfiles(ids) {
      const result = await db.from('profiles').select(FRIEND_PROFILE_COLUMNS).in('id', [...ids]);
      return outcome(result, (rows): FriendProfile[] => rows ?? []);
    },
    async findByUsername(username) {
      // An equality filter: the typed name is never a pattern. Two rows make maybeSingle fail.
      const result = await db.from('profiles').select(FRIEND_PROFILE_COLUMNS).eq('username', username).maybeSingle();
      return outcome(result, (row): FriendProfile | null => row ?? null);
    },
    async sendRequest(me, addresseeId) {
      return outcome(await db.from('friendships').insert({ requester_id: me, addressee_id: addresseeId, status: 'pending' }), nothing);
    },
    async accept(requesterId, addresseeId) {
      const result = await db.from('friendships').update({ status: 'accepted' }).eq('requester_id', requesterId).eq('addressee_id', addresseeId);
      return outcome(result, nothing);
    },
    async remove(requesterId, addresseeId) {
      return outcome(await db.from('friendships').delete().eq('requester_id', requesterId).eq('addressee_id', addresseeId), nothing);
    },
  };
}
