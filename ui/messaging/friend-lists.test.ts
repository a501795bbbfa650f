import { describe, expect, it } from 'vitest';
import { friendsOf, incomingRequests, outgoingRequests, type FriendProfile, type FriendshipRecord } from './friend-lists';

const ME = 'me';
const f = (requester_id: string, addressee_id: string, status: 'pending' | 'accepted'): FriendshipRecord => ({
  requester_id,
  addressee_id,
  status,
  created_at: '2025-01-01T00:00:00Z',
});
const profile = (id: string, username: string): FriendProfile => ({ id, username, avatar_url: null, status_text: null });

describe('derived friend lists', () => {
  const list = [
    f('b', ME, 'pending'),
    f(ME, 'c', 'pending'),
    f('d', ME, 'accepted'),
    f(ME, 'e', 'accepted'),
    f('g', ME, 'pending'),
    f(ME, 'h', 'pending'),
  ];

  it('splits pending requests by direction in list order, and friends are the accepted ones either way', () => {
    expect(incomingRequests(list, ME).map((r) => r.requester_id)).toEqual(['b', 'g']);
    expect(outgoingRequests(list, ME).map((r) => r.addressee_id)).toEqual(['c', 'h']);
    expect(friendsOf(list, ME, new Map()).map((x) => x.id)).toEqual(['d', 'e']);
  });
});

describe('friends order', () => {
  it('sorts by name with Brazilian Portuguese collation; no profile sorts first; ties keep list order', () => {
    const list = ['u1', 'u2', 'u3', 'u4', 'u5', 'u6'].map((id) => f(id, ME, 'accepted'));
    const profiles = new Map([
      ['u1', profile('u1', 'Élio')],
      ['u2', profile('u2', 'eduardo')],
      ['u3', profile('u3', 'Zeca')],
      ['u4', profile('u4', 'ana')],
      ['u6', profile('u6', 'ana')],
    ]);
    const sorted = friendsOf(list, ME, profiles);
    // Code-point order would put "Zeca" before "ana" and "Élio" last.
    expect(sorted.map((x) => x.profile?.username ?? null)).toEqual([null, 'ana', 'ana', 'eduardo', 'Élio', 'Zeca']);
    expect(sorted.map((x) => x.id)).toEqual(['u5', 'u4', 'u6', 'u2', 'u1', 'u3']);
  });

  it('puts a name with an accent right after its unaccented twin', () => {
    const list = ['a', 'b', 'c'].map((id) => f(ME, id, 'accepted'));
    const profiles = new Map([
      ['a', profile('a', 'joão')],
      ['b', profile('b', 'joaquim')],
      ['c', profile('c', 'joao')],
    ]);
    expect(friendsOf(list, ME, profiles).map((x) => x.profile!.username)).toEqual(['joao', 'joão', 'joaquim']);
  });
});
