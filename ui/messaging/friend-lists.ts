// The friendship list as the page holds it, and the three lists the friends layout shows.
import type { FriendshipRow, ProfileRow } from '$lib/backend/rows';

export type FriendshipRecord = FriendshipRow;
export type FriendProfile = ProfileRow;
export type ProfileMap = ReadonlyMap<string, FriendProfile>;

export interface Friend {
  id: string;
  profile: FriendProfile | null;
}

type Pair = Pick<FriendshipRecord, 'requester_id' | 'addressee_id'>;

const nameOrder = new Intl.Collator('pt-BR');

export function samePair(a: Pair, b: Pair): boolean {
  return a.requester_id === b.requester_id && a.addressee_id === b.addressee_id;
}

export function involves(row: Pair, me: string): boolean {
  return row.requester_id === me || row.addressee_id === me;
}

export function otherParty(row: Pair, me: string): string {
  return row.requester_id === me ? row.addressee_id : row.requester_id;
}

/** Whether any held friendship, in either direction and of any status, joins the two users. */
export function joins(list: readonly Pair[], me: string, other: string): boolean {
  return list.some((row) => involves(row, me) && otherParty(row, me) === other);
}

export function incomingRequests(list: readonly FriendshipRecord[], me: string): FriendshipRecord[] {
  return list.filter((row) => row.status === 'pending' && row.addressee_id === me);
}

export function outgoingRequests(list: readonly FriendshipRecord[], me: string): FriendshipRecord[] {
  return list.filter((row) => row.status === 'pending' && row.requester_id === me);
}

/** Accepted friendships by the friend's name; a friend whose profile is not loaded sorts as an empty name. */
export function friendsOf(list: readonly FriendshipRecord[], me: string, profiles: ProfileMap): Friend[] {
  const friends = list
    .filter((row) => row.status === 'accepted')
    .map((row): Friend => {
      const id = otherParty(row, me);
      return { id, profile: profiles.get(id) ?? null };
    });
  // Array sort is stable: equal names keep list order.
  return friends.sort((a, b) => nameOrder.compare(a.profile?.username ?? '', b.profile?.username ?? ''));
}

/** Other parties of the list, each once, that have no profile yet. */
export function missingProfileIds(list: readonly Pair[], me: string, profiles: ProfileMap): string[] {
  return [...new Set(list.map((row) => otherParty(row, me)))].filter((id) => !profiles.has(id));
}

/** A row put in place of the held record with the same pair, or appended. */
export function upsertByPair(list: readonly FriendshipRecord[], row: FriendshipRecord): FriendshipRecord[] {
  const at = list.findIndex((held) => samePair(held, row));
  if (at < 0) return [...list, row];
  return list.map((held, index) => (index === at ? row : held));
}

export function removeByPair(list: readonly FriendshipRecord[], pair: Pair): FriendshipRecord[] {
  return list.filter((held) => !samePair(held, pair));
}
