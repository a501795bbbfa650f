import { normaliseRole } from './roles';
import { shortId } from './helpers';
import type { MemberEntry, TagRow } from './types';

export interface MemberRow {
  profile_id: string;
  role: unknown;
  profiles: { username: string | null; avatar_url: string | null } | null;
}

export interface MemberTagRow {
  profile_id: string;
  tags: TagRow | null;
}

/** One entry per membership in the backend's order, each with its tags in the backend's order. */
export function buildMemberEntries(members: readonly MemberRow[], memberTags: readonly MemberTagRow[]): MemberEntry[] {
  return members.map((row) => ({
    profile_id: row.profile_id,
    username: row.profiles?.username || shortId(row.profile_id),
    avatar_url: row.profiles?.avatar_url ?? null,
    role: normaliseRole(row.role),
    tags: memberTags
      .filter((link) => link.profile_id === row.profile_id && link.tags !== null)
      .map((link) => link.tags as TagRow),
  }));
}
