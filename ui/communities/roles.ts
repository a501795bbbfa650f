import type { Role } from './types';

/** Cycle order of the role button; the last wraps to the first. */
export const ROLE_CYCLE: readonly Role[] = ['membro', 'moderador', 'admin'];

export const ROLE_LABEL: Record<Role, string> = { membro: 'Membro', moderador: 'Moderador', admin: 'Admin' };

export const ROLE_COLOR: Record<Role, string> = { membro: '#9A9AAD', moderador: '#22D3EE', admin: '#8B5CF6' };

/** Rows written by other clients may hold anything; unknown roles count as "membro". */
export function normaliseRole(value: unknown): Role {
  return ROLE_CYCLE.includes(value as Role) ? (value as Role) : 'membro';
}

export function nextRole(role: Role): Role {
  return ROLE_CYCLE[(ROLE_CYCLE.indexOf(role) + 1) % ROLE_CYCLE.length]!;
}
