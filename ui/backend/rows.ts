// Table rows as the pages read and write them, the `Database` shape the client is typed with,
// and the smaller shapes the pages select. Ids are opaque text; timestamps are ISO 8601 text.

export type MemberRole = 'membro' | 'moderador' | 'admin';
export type ChannelKind = 'text' | 'voice';
export type FriendshipStatus = 'pending' | 'accepted';

export type ProfileRow = {
  id: string;
  username: string;
  avatar_url: string | null;
  status_text: string | null;
};

export type ServerRow = {
  id: string;
  name: string;
  color: string | null;
  owner_id: string;
  icon_url: string | null;
  join_sound_url: string | null;
  created_at: string;
};

export type ServerMemberRow = {
  server_id: string;
  profile_id: string;
  role: MemberRole;
  created_at: string;
};

export type ChannelRow = {
  id: string;
  server_id: string;
  name: string;
  kind: ChannelKind;
  created_at: string;
};

type MessageFields = {
  id: string;
  author_id: string;
  content: string;
  created_at: string;
  edited_at: string | null;
  attachment_url: string | null;
  attachment_name: string | null;
  attachment_type: string | null;
};

export type MessageRow = MessageFields & { channel_id: string };

export type DmMessageRow = MessageFields & { dm_channel_id: string };

export type MessageReactionRow = {
  message_id: string;
  profile_id: string;
  emoji: string;
  created_at: string;
};

export type DmChannelRow = {
  id: string;
  user_a: string;
  user_b: string;
  created_at: string;
};

export type FriendshipRow = {
  requester_id: string;
  addressee_id: string;
  status: FriendshipStatus;
  created_at: string;
};

export type TagRow = {
  id: string;
  server_id: string;
  name: string;
  color: string | null;
  created_at: string;
};

export type MemberTagRow = {
  tag_id: string;
  profile_id: string;
  server_id: string;
  created_at: string;
};

export type InviteRow = {
  code: string;
  server_id: string;
  created_by: string;
  expires_at: string;
  revoked: boolean;
  uses: number;
  max_uses: number | null;
  created_at: string;
};

/** A community as the rail and the screens select it. */
export const SERVER_COLUMNS = 'id, name, color, owner_id, icon_url, join_sound_url';
export type Server = Pick<ServerRow, 'id' | 'name' | 'color' | 'owner_id' | 'icon_url' | 'join_sound_url'>;

/** A channel as the channel list selects it. */
export const CHANNEL_COLUMNS = 'id, name, kind';
export type Channel = Pick<ChannelRow, 'id' | 'name' | 'kind'>;

/** A tag as lists and pills show it. */
export const TAG_COLUMNS = 'id, server_id, name, color';
export type Tag = Pick<TagRow, 'id' | 'server_id' | 'name' | 'color'>;

/** An invite as the invite dialog shows it. */
export const INVITE_COLUMNS = 'code, expires_at, revoked, uses, max_uses';
export type Invite = Pick<InviteRow, 'code' | 'expires_at' | 'revoked' | 'uses' | 'max_uses'>;

/** The columns every message read selects. */
export const MESSAGE_COLUMNS =
  'id, content, author_id, created_at, edited_at, attachment_url, attachment_name, attachment_type';
/** The columns every direct-message read selects. */
export const DM_MESSAGE_COLUMNS =
  'id, dm_channel_id, author_id, content, created_at, edited_at, attachment_url, attachment_name, attachment_type';

type ForeignKey<Name extends string, Columns extends string[], Target extends string, TargetColumns extends string[]> = {
  foreignKeyName: Name;
  columns: Columns;
  isOneToOne: false;
  referencedRelation: Target;
  referencedColumns: TargetColumns;
};

/** A table as the client sees it: columns the database fills itself are optional on insert. */
type Table<Row, Generated extends keyof Row, Relationships extends unknown[] = []> = {
  Row: Row;
  Insert: Omit<Row, Generated> & Partial<Pick<Row, Generated>>;
  Update: Partial<Row>;
  Relationships: Relationships;
};

type MessageReferences<MessageTable extends string, Owner extends string, OwnerTable extends string> = [
  ForeignKey<`${MessageTable}_${Owner}_fkey`, [Owner], OwnerTable, ['id']>,
  ForeignKey<`${MessageTable}_author_id_fkey`, ['author_id'], 'profiles', ['id']>,
];

export type Database = {
  public: {
    Tables: {
      profiles: Table<ProfileRow, 'avatar_url' | 'status_text'>;
      servers: Table<ServerRow, 'id' | 'color' | 'icon_url' | 'join_sound_url' | 'created_at', [
        ForeignKey<'servers_owner_id_fkey', ['owner_id'], 'profiles', ['id']>,
      ]>;
      server_members: Table<ServerMemberRow, 'role' | 'created_at', [
        ForeignKey<'server_members_server_id_fkey', ['server_id'], 'servers', ['id']>,
        ForeignKey<'server_members_profile_id_fkey', ['profile_id'], 'profiles', ['id']>,
      ]>;
      channels: Table<ChannelRow, 'id' | 'kind' | 'created_at', [
        ForeignKey<'channels_server_id_fkey', ['server_id'], 'servers', ['id']>,
      ]>;
      messages: Table<MessageRow, 'id' | 'content' | 'created_at' | 'edited_at' | 'attachment_url' | 'attachment_name' | 'attachment_type', MessageReferences<'messages', 'channel_id', 'channels'>>;
      message_reactions: Table<MessageReactionRow, 'created_at', [
        ForeignKey<'message_reactions_message_id_fkey', ['message_id'], 'messages', ['id']>,
        ForeignKey<'message_reactions_profile_id_fkey', ['profile_id'], 'profiles', ['id']>,
      ]>;
      dm_channels: Table<DmChannelRow, 'id' | 'created_at', [
        ForeignKey<'dm_channels_user_a_fkey', ['user_a'], 'profiles', ['id']>,
        ForeignKey<'dm_channels_user_b_fkey', ['user_b'], 'profiles', ['id']>,
      ]>;
      dm_messages: Table<DmMessageRow, 'id' | 'content' | 'created_at' | 'edited_at' | 'attachment_url' | 'attachment_name' | 'attachment_type', MessageReferences<'dm_messages', 'dm_channel_id', 'dm_channels'>>;
      friendships: Table<FriendshipRow, 'status' | 'created_at', [
        ForeignKey<'friendships_requester_id_fkey', ['requester_id'], 'profiles', ['id']>,
        ForeignKey<'friendships_addressee_id_fkey', ['addressee_id'], 'profiles', ['id']>,
      ]>;
      tags: Table<TagRow, 'id' | 'color' | 'created_at', [
        ForeignKey<'tags_server_id_fkey', ['server_id'], 'servers', ['id']>,
      ]>;
      member_tags: Table<MemberTagRow, 'created_at', [
        ForeignKey<'member_tags_tag_id_fkey', ['tag_id'], 'tags', ['id']>,
        ForeignKey<'member_tags_profile_id_fkey', ['profile_id'], 'profiles', ['id']>,
        ForeignKey<'member_tags_member_fkey', ['server_id', 'profile_id'], 'server_members', ['server_id', 'profile_id']>,
      ]>;
      invites: Table<InviteRow, 'code' | 'expires_at' | 'revoked' | 'uses' | 'max_uses' | 'created_at', [
        ForeignKey<'invites_server_id_fkey', ['server_id'], 'servers', ['id']>,
        ForeignKey<'invites_created_by_fkey', ['created_by'], 'profiles', ['id']>,
      ]>;
    };
    Views: { [_ in never]: never };
    Functions: {
      /** The joined community's id. */
      redeem_invite: { Args: { _code: string }; Returns: string };
    };
    Enums: { [_ in never]: never };
    CompositeTypes: { [_ in never]: never };
  };
};
