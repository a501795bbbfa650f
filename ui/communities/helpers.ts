import { palette } from './palette';
import type { MemberEntry, ServerRow, TagRow } from './types';

export { palette };

const NAME_SEPARATORS = /[\s._-]+/;

export function initialsOf(name: string | null | undefined): string {
  const pieces = (name ?? '').trim().split(NAME_SEPARATORS).filter((piece) => piece.length > 0);
  if (pieces.length === 0) return '?';
  // Whole code points, so an emoji is never cut in half.
  const [first = [], second] = pieces.map((piece) => Array.from(piece));
  if (second === undefined) return first.slice(0, 2).join('').toUpperCase();
  return (first[0]! + second[0]!).toUpperCase();
}

export function colorFromId(id: string): string {
  let h = 7;
  for (let i = 0; i < id.length; i++) h = (h * 31 + id.charCodeAt(i)) % 997;
  return palette[h % palette.length]!;
}

export function serverColor(server: Pick<ServerRow, 'id' | 'color'>): string {
  return server.color ? server.color : colorFromId(server.id);
}

const timeOfDay = new Intl.DateTimeFormat('pt-BR', { hour: '2-digit', minute: '2-digit', hour12: false });

export function formatTime(timestamp: string | number | Date | null | undefined): string {
  if (timestamp === null || timestamp === undefined || timestamp === '') return '';
  const date = new Date(timestamp);
  if (Number.isNaN(date.getTime())) return '';
  return timeOfDay.format(date);
}

/** What the member look-ups need to know about the signed-in user. */
export interface OwnIdentity {
  id: string | null;
  displayName: string;
  avatarUrl: string | null;
}

/** Own display name, else the e-mail's local part, else "você". */
export function deriveMyDisplayName(displayName: string | null | undefined, email: string | null | undefined): string {
  if (displayName) return displayName;
  const local = (email ?? '').split('@')[0];
  return local || 'você';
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

export function tagsOf(userId: string, members: readonly MemberEntry[]): TagRow[] {
  return members.find((m) => m.profile_id === userId)?.tags ?? [];
}
