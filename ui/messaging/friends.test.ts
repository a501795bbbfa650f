import { describe, expect, it, vi } from 'vitest';
import type { Outcome } from '$lib/backend/outcome';
import type { FriendProfile, FriendshipRecord } from './friend-lists';
import type { FriendsBackend } from './friends-backend';
import type { FriendshipChange, FriendshipsListener } from './friendships-feed';
import { ADD_TEXTS, Friends } from './friends.svelte';
import { settle } from './fake-message-backend';

const ME = 'me';
const ok = <T>(data: T): Outcome<T> => ({ data, error: null });
const fail: Outcome<never> = { data: null, error: { message: 'boom' } };
const row = (requester_id: string, addressee_id: string, status: 'pending' | 'accepted' = 'pending'): FriendshipRecord => ({
  requester_id,
  addressee_id,
  status,
  created_at: '2025-01-01T00:00:00Z',
});
const profile = (id: string, username = id): FriendProfile => ({ id, username, avatar_url: null, status_text: null });

function setUp(rows: FriendshipRecord[] = [], people: FriendProfile[] = []) {
  const db = {
    rows: [...rows],
    people: [...people],
  };
  const backend = {
    listFriendships: vi.fn(async () => ok(db.rows.filter((r) => r.requester_id === ME || r.addressee_id === ME))),
    listProfiles: vi.fn(async (ids: readonly string[]) => ok(db.people.filter((p) => ids.includes(p.id)))),
    findByUsername: vi.fn(async (name: string) => ok(db.people.find((p) => p.username === name) ?? null)),
    sendRequest: vi.fn(async (me: string, to: string) => {
      db.rows.push(row(me, to));
      return ok(null);
    }),
    accept: vi.fn(async () => ok(null)),
    remove: vi.fn(async () => ok(null)),
  } satisfies FriendsBackend;
  let listener: FriendshipsListener | null = null;
  const leave = vi.fn(async () => {});
  const openFeed = vi.fn((next: FriendshipsListener) => {
    listener = next;
    return { leave };
  });
  const friends = new Friends({ backend, openFeed });
  return { friends, backend, db, leave, openFeed, deliver: (change: FriendshipChange) => listener!.onChange(change), caughtUp: () => listener!.caughtUp() };
}

describe('loading and live changes', () => {
  it('loads the list and the missing profiles once; a reload asks only for new ones', async () => {
    const { friends, backend, db } = setUp([row('a', ME, 'accepted'), row(ME, 'b')], [profile('a'), profile('b'), profile('c')]);
    friends.start(ME);
    await settle();
    expect(friends.friends.map((x) => x.profile?.username)).toEqual(['a']);
    expect(friends.outgoing).toHaveLength(1);
    expect(backend.listProfiles).toHaveBeenLastCalledWith(['a', 'b']);
    db.rows.push(row('c', ME));
    await friends.load();
    expect(backend.listProfiles).toHaveBeenLastCalledWith(['c']);
    expect(friends.incoming.map((r) => r.requester_id)).toEqual(['c']);
  });

  it('matches change events by pair: an update replaces, a repeat does not duplicate, a delete removes, others are dropped', async () => {
    const { friends, deliver } = setUp([row(ME, 'b')], [profile('b'), profile('c')]);
    friends.start(ME);
    await settle();
    deliver({ eventType: 'UPDATE', new: row(ME, 'b', 'accepted') });
    deliver({ eventType: 'UPDATE', new: row(ME, 'b', 'accepted') });
    expect(friends.outgoing).toEqual([]);
    expect(friends.list).toHaveLength(1);
    expect(friends.friends.map((x) => x.id)).toEqual(['b']);

    deliver({ eventType: 'INSERT', new: row('x', 'y') });
    deliver({ eventType: 'DELETE', old: { requester_id: 'x', addressee_id: 'y' } });
    expect(friends.list).toHaveLength(1);

    deliver({ eventType: 'INSERT', new: row('c', ME) });
    expect(friends.incoming).toHaveLength(1);
    await settle();
    expect(friends.profiles.get('c')?.username).toBe('c');

    // The reversed pair is another record.
    deliver({ eventType: 'DELETE', old: { requester_id: 'b', addressee_id: ME } });
    expect(friends.friends).toHaveLength(1);
    deliver({ eventType: 'DELETE', old: { requester_id: ME, addressee_id: 'b' } });
    expect(friends.friends).toEqual([]);
  });

  it('sign-out empties everything, leaves the channel, and late answers of the old user do not land', async () => {
    const { friends, backend, deliver, leave } = setUp([row('a', ME, 'accepted')], [profile('a')]);
    let answer: (value: Outcome<FriendshipRecord[]>) => void = () => {};
    backend.listFriendships.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    friends.start(ME);
    await friends.stop();
    expect(leave).toHaveBeenCalled();
    answer(ok([row('a', ME, 'accepted')]));
    deliver({ eventType: 'INSERT', new: row('z', ME) });
    await settle();
    expect(friends.list).toEqual([]);
    expect(friends.profiles.size).toBe(0);
  });

  it('a failed load keeps the list it had', async () => {
    const { friends, backend } = setUp([row('a', ME, 'accepted')], [profile('a')]);
    friends.start(ME);
    await settle();
    backend.listFriendships.mockResolvedValueOnce(fail);
    await friends.load();
    expect(friends.friends).toHaveLength(1);
  });

  it('one feed per signed-in user: a refresh keeps it, a renewed channel reloads, another user gets a fresh one', async () => {
    const { friends, openFeed, leave, backend, caughtUp } = setUp();
    friends.start(ME);
    friends.start(ME);
    expect([openFeed.mock.calls.length, leave.mock.calls.length]).toEqual([1, 0]);
    await settle();
    const loads = backend.listFriendships.mock.calls.length;
    caughtUp();
    await settle();
    expect(backend.listFriendships).toHaveBeenCalledTimes(loads + 1);
    friends.start('other');
    expect([openFeed.mock.calls.length, leave.mock.calls.length]).toEqual([2, 1]);
  });
});

describe('add by user name', () => {
  it.each([
    ['nobody has the name', 'ninguem', [], ADD_TEXTS.notFound],
    ['a near miss is not found', 'bi', [], ADD_TEXTS.notFound],
    ['oneself', 'eu', [], ADD_TEXTS.self],
    ['they already asked me', 'bia', [row('b', ME)], ADD_TEXTS.alreadyJoined],
    ['already friends', 'bia', [row(ME, 'b', 'accepted')], ADD_TEXTS.alreadyJoined],
  ])('%s', async (_label, typed, rows, text) => {
    const { friends, backend } = setUp(rows, [profile(ME, 'eu'), profile('b', 'bia')]);
    friends.start(ME);
    await settle();
    friends.addInput = `  ${typed} `;
    await friends.submitAdd();
    expect(friends.addError).toBe(text);
    expect(friends.addSuccess).toBe('');
    expect(friends.addInput).toBe(`  ${typed} `);
    expect(backend.sendRequest).not.toHaveBeenCalled();
  });

  it('a lookup error counts as not found; a failed insert says so', async () => {
    const { friends, backend } = setUp([], [profile('b', 'bia')]);
    friends.start(ME);
    backend.findByUsername.mockResolvedValueOnce(fail);
    friends.addInput = 'bia';
    await friends.submitAdd();
    expect(friends.addError).toBe(ADD_TEXTS.notFound);
    backend.sendRequest.mockResolvedValueOnce(fail);
    await friends.submitAdd();
    expect(friends.addError).toBe(ADD_TEXTS.sendFailed);
  });

  it('sends the request, clears the input, names the user and lists the request', async () => {
    const { friends, backend } = setUp([], [profile('b', 'bia')]);
    friends.start(ME);
    friends.addError = 'old';
    friends.addInput = ' bia ';
    await friends.submitAdd();
    expect(backend.findByUsername).toHaveBeenCalledWith('bia');
    expect(backend.sendRequest).toHaveBeenCalledWith(ME, 'b');
    expect([friends.addInput, friends.addError, friends.addSuccess]).toEqual(['', '', 'Pedido enviado para bia.']);
    await settle();
    expect(friends.outgoing.map((r) => r.addressee_id)).toEqual(['b']);
  });

  it('an empty name only clears the texts', async () => {
    const { friends, backend } = setUp();
    friends.start(ME);
    friends.addSuccess = 'Pedido enviado para bia.';
    friends.addInput = '   ';
    await friends.submitAdd();
    expect(friends.addSuccess).toBe('');
    expect(backend.findByUsername).not.toHaveBeenCalled();
  });
});

describe('answering requests', () => {
  it('accept updates the pair and reloads', async () => {
    const { friends, backend, db } = setUp([row('b', ME)], [profile('b')]);
    friends.start(ME);
    await settle();
    backend.accept.mockImplementationOnce(async () => {
      db.rows[0] = row('b', ME, 'accepted');
      return ok(null);
    });
    await friends.accept(friends.incoming[0]!);
    expect(backend.accept).toHaveBeenCalledWith('b', ME);
    expect(friends.friends.map((x) => x.id)).toEqual(['b']);
  });

  it('decline removes at once, deletes, and closes the open conversation with that user only', async () => {
    const { friends, backend, deliver } = setUp([row('b', ME), row('c', ME)], [profile('b'), profile('c')]);
    const close = vi.fn();
    friends.conversation = { openPeerId: () => 'b', open: () => {}, close };
    friends.start(ME);
    await settle();
    friends.remove(friends.incoming[1]!);
    expect(close).not.toHaveBeenCalled();
    friends.remove(friends.incoming[0]!);
    expect(close).toHaveBeenCalledTimes(1);
    expect(friends.incoming).toEqual([]);
    expect(backend.remove.mock.calls).toEqual([['c', ME], ['b', ME]]);
    // The echo of the delete finds nothing more to remove.
    deliver({ eventType: 'DELETE', old: { requester_id: 'b', addressee_id: ME } });
    expect(friends.list).toEqual([]);
  });
});
