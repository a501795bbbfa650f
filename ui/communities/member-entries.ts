import { normaliseRole } from './roles';
import { shortId } from './helpers';
import type { MemberEntry } from './types';
import type { MemberTagRow, ProfileRow, ServerMemberRow, Tag } from '$lib/backend/rows';

/** A membership with its profile embedded (null where the profile cannot be read); the role is checked, not trusted. */
export type MemberRow = Pick<ServerMemberRow, 'profile_id'> & { role: unknown; profiles: Pick<ProfileRow, 'username' | 'avatar_url'> | null };

/** A member's tag link with the tag embedded. */
export type MemberTagLink = Pick<MemberTagRow, 'profile_id'> & { tags: Tag | null };

/** One entry per membership in the backend's order, each with its tags in the backend's order. */
export function buildMemberEntries(members: readonly MemberRow[], memberTags: readonly MemberTagLink[]): MemberEntry[] {
  // Grouped once, so large communities cost members + links rather than their product.
  const tagsByMember = new Map<string, Tag[]>();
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
