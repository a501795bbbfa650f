// Makes sure the own `profiles` row exists and loads the own name, picture and status phrase.

export interface OwnProfileRow {
  username: string | null;
  avatar_url: string | null;
  status_text: string | null;
}

export interface BootstrapUser {
  id: string;
  email?: string | null;
  user_metadata?: Record<string, unknown> | null;
}

export interface ProfileStore {
  /** At most one row; `failed` when the read itself failed (as opposed to finding no row). */
  readOwn(id: string): Promise<{ row: OwnProfileRow | null; failed: boolean }>;
  /**
   * Upsert {id, username} on conflict `id`; yields the name as stored (a new row whose name was
   * taken gets a free variant such as "joao 2"), or null when the write failed.
   */
  upsertName(id: string, username: string): Promise<string | null>;
}

export type BootstrapOutcome =
  | { kind: 'loaded'; displayName: string; avatarUrl: string | null; statusText: string | null; askForName: boolean }
  /** The read failed: keep the previous values and write nothing, so a stored name is never overwritten. */
  | { kind: 'kept' };

export function metadataNameOf(user: BootstrapUser): string {
  const name = user.user_metadata?.username;
  return typeof name === 'string' ? name.trim() : '';
}

export function chooseName(row: OwnProfileRow | null, metadataName: string, user: BootstrapUser): string {
  if (row?.username) return row.username;
  if (metadataName) return metadataName;
  const local = (user.email ?? '').split('@')[0] ?? '';
  return local || user.id;
}

export async function bootstrapProfile(store: ProfileStore, user: BootstrapUser): Promise<BootstrapOutcome> {
  const metadataName = metadataNameOf(user);
  const { row, failed } = await store.readOwn(user.id);
  if (failed) return { kind: 'kept' };
  const name = chooseName(row, metadataName, user);
  const stored = await store.upsertName(user.id, name);
  return {
    kind: 'loaded',
    displayName: stored ?? name,
    avatarUrl: row?.avatar_url ?? null,
    statusText: row?.status_text ?? null,
    askForName: row === null && metadataName === '',
  };
}
