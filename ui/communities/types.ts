/** Rows as this subsystem selects them, and the records built from them. */

export type { ServerRow } from '../backend/rows';

export type ChannelKind = 'text' | 'voice';

export interface ChannelRow {
  id: string;
  name: string;
  /** Anything other than "voice" is a text channel. */
  kind: string;
}

export interface TagRow {
  id: string;
  server_id: string;
  name: string;
  color: string | null;
}

export type Role = 'membro' | 'moderador' | 'admin';

export interface MemberEntry {
  profile_id: string;
  username: string;
  avatar_url: string | null;
  role: Role;
  tags: TagRow[];
}

export interface InviteRow {
  code: string;
  expires_at: string;
  revoked: boolean;
  uses: number | null;
  max_uses: number | null;
}

export type MainView = 'server' | 'friends';

export type AddServerMode = 'create' | 'join';
