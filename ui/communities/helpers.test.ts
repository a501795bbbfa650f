import { describe, expect, it } from 'vitest';
import { colorFromId } from '$lib/shared/palette';
import { contrastRatio, MIN_TEXT_CONTRAST, readableOnDark } from '$lib/shared/readable-color';
import { avatarOf, displayNameOf, serverColor, tagsOf } from './helpers';
import { nextRole, normaliseRole, ROLE_COLOR } from './roles';
import type { MemberEntry } from './types';

it('serverColor prefers the stored colour and falls back to the id', () => {
  expect(serverColor({ id: 'a', color: '#EF4444' })).toBe('#EF4444');
  expect(serverColor({ id: 'a', color: null })).toBe(colorFromId('a'));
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
  it.each(Object.values(ROLE_COLOR))('role colour %s reads on the dark surfaces', (color) => {
    expect(contrastRatio(readableOnDark(color), '#1b1b22')).toBeGreaterThanOrEqual(MIN_TEXT_CONTRAST);
  });
});
