import type { MemberRole } from '$lib/backend/rows';

/** Cycle order of the role button; the last wraps to the first. */
export const ROLE_CYCLE: readonly MemberRole[] = ['membro', 'moderador', 'admin'];

export const ROLE_LABEL: Record<MemberRole, string> = { membro: 'Membro', moderador: 'Moderador', admin: 'Admin' };

export const ROLE_COLOR: Record<MemberRole, string> = { membro: '#9A9AAD', moderador: '#22D3EE', admin: '#8B5CF6' };

/** Rows written by other clients may hold anything; unknown roles count as "membro". */
export function normaliseRole(value: unknown): MemberRole {
  return ROLE_CYCLE.includes(value as MemberRole) ? (value as MemberRole) : 'membro';
}

export function nextRole(role: MemberRole): MemberRole {
  return ROLE_CYCLE[(ROLE_CYCLE.indexOf(role) + 1) % ROLE_CYCLE.length]!;
}
