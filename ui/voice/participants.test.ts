import { describe, expect, it } from 'vitest';
import { rebuildParticipants } from './participants';
import type { Participant } from './voice-types';

const entry = (user_id: string, username: string, extra: Partial<Participant> = {}) => ({ user_id, username, ...extra });

describe('rebuilding participants from presence', () => {
  it('takes the newest entry per key, lists the own entry first and the rest in pt-BR order', () => {
    const state = {
      me: [entry('me', 'Zé')],
      u1: [entry('u1', 'Óscar', { muted: true }), entry('u1', 'Érica', { muted: false, sharing: 1 as unknown as boolean })],
      u2: [entry('u2', 'eduardo')],
      u3: [entry('u3', 'Fábio')],
    };
    const { participants } = rebuildParticipants(state, [], 'me');
    expect(participants.map((p) => p.username)).toEqual(['Zé', 'eduardo', 'Érica', 'Fábio']);
    expect(participants[2]).toEqual({ user_id: 'u1', username: 'Érica', muted: false, sharing: true });
  });

  it('names a user with an empty name by the first 8 characters of the id, and skips entries without or repeating an id', () => {
    const state = {
      a: [entry('0123456789abcdef', '')],
      b: [{ username: 'ghost' }],
      c: [entry('0123456789abcdef', 'again')],
    };
    expect(rebuildParticipants(state, [], 'me').participants).toEqual([
      { user_id: '0123456789abcdef', username: '01234567', muted: false, sharing: false },
    ]);
  });

  it('reports as newcomers only others who were not listed before', () => {
    const previous = [{ user_id: 'u1', username: 'Ana', muted: false, sharing: false }];
    const state = { me: [entry('me', 'Eu')], u1: [entry('u1', 'Ana')], u2: [entry('u2', 'Bia')] };
    expect(rebuildParticipants(state, previous, 'me').newcomers).toEqual(['u2']);
    expect(rebuildParticipants(state, [...previous, { user_id: 'u2', username: 'Bia', muted: false, sharing: false }], 'me').newcomers).toEqual([]);
  });
});
