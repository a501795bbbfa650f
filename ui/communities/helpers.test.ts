import { describe, expect, it } from 'vitest';
import { avatarOf, colorFromId, deriveMyDisplayName, displayNameOf, formatTime, initialsOf, palette, serverColor, tagsOf } from './helpers';
import { nextRole, normaliseRole } from './roles';
import type { MemberEntry } from './types';

describe('initialsOf', () => {
  it.each([
    ['ana', 'AN'],
    ['Maria', 'MA'],
    ['joao.silva', 'JS'],
    ['maria clara', 'MC'],
    ['  ana_beatriz-souza  ', 'AB'],
    ['x', 'X'],
    ['_._', '?'],
    ['   ', '?'],
    ['', '?'],
    ['😀😃 b', '😀B'],
  ])('%j → %j', (name, initials) => {
    expect(initialsOf(name)).toBe(initials);
  });
});

describe('colorFromId', () => {
  it.each([
    // h starts at 7: the empty id gives palette[7 mod 6].
    ['', '#22D3EE'],
    // 'a' = 97: (7·31 + 97) mod 997 = 314, 314 mod 6 = 2.
    ['a', '#F59E0B'],
    // (314·31 + 98) mod 997 = 9832 mod 997 = 859, 859 mod 6 = 1.
    ['ab', '#22D3EE'],
  ])('%j → %s', (id, color) => {
    expect(colorFromId(id)).toBe(color);
  });

  it('is always a palette colour for real ids', () => {
    const id = '3f2b8c4e-1d2a-4c5b-9e8f-0a1b2c3d4e5f';
    expect(palette).toContain(colorFromId(id));
  });

  it('serverColor prefers the stored colour and falls back to the id', () => {
    expect(serverColor({ id: 'a', color: '#EF4444' })).toBe('#EF4444');
    expect(serverColor({ id: 'a', color: null })).toBe(colorFromId('a'));
  });
});

describe('formatTime', () => {
  it('gives two-digit hour and minute in local time', () => {
    const at = new Date(2026, 0, 5, 9, 5);
    expect(formatTime(at.toISOString())).toBe('09:05');
    expect(formatTime(new Date(2026, 0, 5, 23, 59).toISOString())).toBe('23:59');
  });

  it.each([['not a time'], [''], [null], [undefined]])('unparseable %j gives ""', (value) => {
    expect(formatTime(value as string)).toBe('');
  });
});

describe('member look-ups', () => {
  const tag = { id: 't1', server_id: 's', name: 'dev', color: '#34D399' };
  const members: MemberEntry[] = [
    { profile_id: 'me-id', username: 'stale own name', avatar_url: 'old.png', role: 'admin', tags: [] },
    { profile_id: 'bob-id-123456', username: 'bob', avatar_url: 'bob.png', role: 'membro', tags: [tag] },
  ];
  const me = { id: 'me-id', displayName: 'Ana', avatarUrl: 'ana.png' };

  it.each([
    ['me-id', 'Ana', 'ana.png'],
    ['bob-id-123456', 'bob', 'bob.png'],
    ['unknown-user-id', 'unknown-', null],
  ])('%s → %s / %s', (id, name, avatar) => {
    expect(displayNameOf(id, me, members)).toBe(name);
    expect(avatarOf(id, me, members)).toBe(avatar);
  });

  it('tagsOf gives the member tags or none', () => {
    expect(tagsOf('bob-id-123456', members)).toEqual([tag]);
    expect(tagsOf('nobody', members)).toEqual([]);
  });

  it.each([
    ['Ana', 'ana@x.com', 'Ana'],
    ['', 'joao.silva@x.com', 'joao.silva'],
    [null, null, 'você'],
    ['', '@x.com', 'você'],
  ])('myDisplayName(%j, %j) → %j', (name, email, expected) => {
    expect(deriveMyDisplayName(name, email)).toBe(expected);
  });
});

describe('roles', () => {
  it('cycles membro → moderador → admin → membro', () => {
    const seen = [normaliseRole('membro')];
    for (let i = 0; i < 3; i++) seen.push(nextRole(seen[seen.length - 1]!));
    expect(seen).toEqual(['membro', 'moderador', 'admin', 'membro']);
  });

  it.each([['owner'], [''], [null], ['Admin']])('unknown role %j counts as membro', (value) => {
    expect(normaliseRole(value)).toBe('membro');
  });
});
