// Table rows as the pages read and write them. Ids are opaque text; timestamps are ISO 8601 text.

export type MemberRole = 'membro' | 'moderador' | 'admin';
export type ChannelKind = 'text' | 'voice';
export type FriendshipStatus = 'pending' | 'accepted';

export interface ProfileRow {
  id: string;
  username: string;
  avatar_url: string | null;
  status_text: string | null;
}

export interface ServerRow {
  id: string;
  name: string;
  color: string | null;
  owner_id: string;
  icon_url: string | null;
  join_sound_url: string | null;
}

export interface ServerMemberRow {
  server_id: string;
  profile_id: string;
  role: string;
}

export interface ChannelRow {
  id: string;
  server_id: string;
  name: string;
  kind: string;
  created_at: string;
}

interface MessageFields {
  id: string;
  author_id: string;
  content: string;
  created_at: string;
  edited_at: string | null;
  attachment_url: string | null;
  attachment_name: string | null;
  attachment_type: string | null;
}

export interface MessageRow extends MessageFields {
  channel_id: string;
}

export interface DmMessageRow extends MessageFields {
  dm_channel_id: string;
}

export interface MessageReactionRow {
  message_id: string;
  profile_id: string;
  emoji: string;
}

export interface DmChannelRow {
  id: string;
  user_a: string;
  user_b: string;
}

export interface FriendshipRow {
  requester_id: string;
  addressee_id: string;
  status: FriendshipStatus;
  created_at: string;
}

export interface TagRow {
  id: string;
  server_id: string;
  name: string;
  color: string | null;
  created_at: string;
}

export interface MemberTagRow {
  tag_id: string;
  profile_id: string;
  server_id: string;
}

export interface InviteRow {
  code: string;
  server_id: string;
  created_by: string;
  expires_at: string;
  revoked: boolean;
  uses: number;
  max_uses: number | null;
  created_at: string;
}

/** The columns every message read selects. */
export const MESSAGE_COLUMNS =
  'id, content, author_id, created_at, edited_at, attachment_url, attachment_name, attachment_type';
/** The columns every direct-message read selects. */
export const DM_MESSAGE_COLUMNS =
  'id, dm_channel_id, author_id, content, created_at, edited_at, attachment_url, attachment_name, attachment_type';
