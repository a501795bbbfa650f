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
  // Grouped once, so large communities cost members + links rather than their product.
  const tagsByMember = new Map<string, TagRow[]>();
  for (const link of memberTags) {
    if (link.tags === null) continue;
    const list = tagsByMember.get(link.profile_id);
    if (list) list.push(link.tags);
    else tagsByMember.set(link.profile_id, [link.tags]);
  }
  return members.map((row) => ({
    profile_id: row.profile_id,
    username: row.profiles?.username || shortId(row.profile_id),
    avatar_url: row.profiles?.avatar_url ?? null,
    role: normaliseRole(row.role),
    tags: tagsByMember.get(row.profile_id) ?? [],
  }));
}
