/** The records this subsystem builds from the rows it selects. */
import type { MemberRole, Tag } from '$lib/backend/rows';

export interface MemberEntry {
  profile_id: string;
  username: string;
  avatar_url: string | null;
  role: MemberRole;
  tags: Tag[];
}

export type MainView = 'server' | 'friends';

export type AddServerMode = 'create' | 'join';
