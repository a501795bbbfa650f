import { describe, expect, it } from 'vitest';
import { bootstrapProfile, type OwnProfileRow, type ProfileStore } from './profile-bootstrap';

const ID = '3b0c8a4e-5d1f-4c2a-9e7b-1a2b3c4d5e6f';

function fakeStore(read: { row: OwnProfileRow | null; failed: boolean }) {
  const upserts: [string, string][] = [];
  const store: ProfileStore = {
    readOwn: async () => read,
    upsertName: async (id, name) => {
      upserts.push([id, name]);
      return name;
    },
  };
  return { store, upserts };
}

const row = (username: string | null): OwnProfileRow => ({ username, avatar_url: 'https://x/a.png', status_text: 'oi' });

describe('profile bootstrap', () => {
  it.each([
    ['row name wins over metadata', row('Bia'), { username: 'Outra' }, 'ana@x.com', 'Bia', false],
    ['metadata name when no row', null, { username: '  Ana ' }, 'ana@x.com', 'Ana', false],
    ['metadata name when row name empty', row(''), { username: 'Ana' }, 'ana@x.com', 'Ana', false],
    ['e-mail local part for a code user', null, {}, 'joao.silva@exemplo.com', 'joao.silva', true],
    ['spaces-only sign-up name acts like none', null, { username: '   ' }, 'ze@x.com', 'ze', true],
    ['non-text metadata name ignored', null, { username: 42 }, 'ze@x.com', 'ze', true],
    ['user id when no e-mail', null, null, null, ID, true],
    ['user id when e-mail has no local part', null, {}, '@x.com', ID, true],
  ])('%s', async (_name, existing, metadata, email, expected, askForName) => {
    const { store, upserts } = fakeStore({ row: existing, failed: false });
    const outcome = await bootstrapProfile(store, { id: ID, email, user_metadata: metadata as Record<string, unknown> | null });
    expect(outcome).toMatchObject({ kind: 'loaded', displayName: expected, askForName });
    // The upsert runs every time a read succeeds, also when nothing changes.
    expect(upserts).toEqual([[ID, expected]]);
  });

  it('carries the stored picture and status phrase', async () => {
    const { store } = fakeStore({ row: row('Bia'), failed: false });
    expect(await bootstrapProfile(store, { id: ID })).toEqual({
      kind: 'loaded',
      displayName: 'Bia',
      avatarUrl: 'https://x/a.png',
      statusText: 'oi',
      askForName: false,
    });
  });

  it('writes nothing and keeps the previous values when the read fails', async () => {
    const { store, upserts } = fakeStore({ row: null, failed: true });
    const outcome = await bootstrapProfile(store, { id: ID, email: 'ana@x.com', user_metadata: { username: 'Ana' } });
    expect(outcome).toEqual({ kind: 'kept' });
    expect(upserts).toEqual([]);
  });
  it.each([
    ['the stored name when the wanted one was taken', 'joao 2', 'joao 2'],
    ['the derived name when the write failed', null, 'joao'],
  ])('shows and offers %s', async (_name, stored, shown) => {
    const store: ProfileStore = { readOwn: async () => ({ row: null, failed: false }), upsertName: async () => stored };
    expect(await bootstrapProfile(store, { id: ID, email: 'joao@x.com' })).toMatchObject({ displayName: shown, askForName: true });
  });
});
