import { colorFromId } from '$lib/shared/palette';
import type { ServerRow, Tag } from '$lib/backend/rows';
import type { MemberEntry } from './types';

export function serverColor(server: Pick<ServerRow, 'id' | 'color'>): string {
  return server.color ? server.color : colorFromId(server.id);
}

/** What the member look-ups need to know about the signed-in user. */
export interface OwnIdentity {
  id: string | null;
  displayName: string;
  avatarUrl: string | null;
}

export function shortId(id: string): string {
  return id.slice(0, 8);
}

export function displayNameOf(userId: string, me: OwnIdentity, members: readonly MemberEntry[]): string {
  if (me.id !== null && userId === me.id) return me.displayName;
  return members.find((m) => m.profile_id === userId)?.username ?? shortId(userId);
}

export function avatarOf(userId: string, me: OwnIdentity, members: readonly MemberEntry[]): string | null {
  if (me.id !== null && userId === me.id) return me.avatarUrl;
  return members.find((m) => m.profile_id === userId)?.avatar_url ?? null;
}

export function tagsOf(userId: string, members: readonly MemberEntry[]): Tag[] {
  return members.find((m) => m.profile_id === userId)?.tags ?? [];
}
