// Each pair of users has one conversation row, stored with the smaller id first; the backend's
// check constraint refuses the other order, so writes and look-ups both go through here.

export interface DirectPair {
  user_a: string;
  user_b: string;
}

/** Orders by UTF-16 code units, as `<` on strings does (not by locale). */
export function orderedPair(me: string, peer: string): DirectPair {
  return me < peer ? { user_a: me, user_b: peer } : { user_a: peer, user_b: me };
}
