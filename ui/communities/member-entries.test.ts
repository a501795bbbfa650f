import { describe, expect, it } from 'vitest';
import { buildMemberEntries } from './member-entries';

const tag = (id: string) => ({ id, server_id: 's', name: id, color: null });

describe('buildMemberEntries', () => {
  it('keeps the backend order, gives each member its own tags in order, and fills gaps', () => {
    const entries = buildMemberEntries(
      [
        { profile_id: 'abcdef0123456789', role: 'admin', profiles: null },
        { profile_id: 'bob', role: 'dono', profiles: { username: 'Bob', avatar_url: 'b.png' } },
        { profile_id: 'eve', role: 'moderador', profiles: { username: '', avatar_url: null } },
      ],
      [
        { profile_id: 'bob', tags: tag('t2') },
        { profile_id: 'bob', tags: null },
        { profile_id: 'gone', tags: tag('t9') },
        { profile_id: 'bob', tags: tag('t1') },
      ],
    );
    expect(entries).toEqual([
      { profile_id: 'abcdef0123456789', username: 'abcdef01', avatar_url: null, role: 'admin', tags: [] },
      { profile_id: 'bob', username: 'Bob', avatar_url: 'b.png', role: 'membro', tags: [tag('t2'), tag('t1')] },
      { profile_id: 'eve', username: 'eve', avatar_url: null, role: 'moderador', tags: [] },
    ]);
  });
});
