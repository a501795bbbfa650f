import type { Backend } from '$lib/backend/client';
import { nothing, outcome, type Outcome } from '$lib/backend/outcome';
import {
  CHANNEL_COLUMNS,
  INVITE_COLUMNS,
  SERVER_COLUMNS,
  TAG_COLUMNS,
  type Channel,
  type ChannelKind,
  type Invite,
  type MemberRole,
  type Server,
  type Tag,
} from '$lib/backend/rows';
import type { MemberRow, MemberTagLink } from './member-entries';

export type { Outcome };


/** The backend operations of the communities screens; the fake in unit tests implements the same. */
export interface CommunityBackend {
  listMyCommunities(me: string): Promise<Outcome<Server[]>>;
  listChannels(serverId: string): Promise<Outcome<Channel[]>>;
  listMemberRows(serverId: string): Promise<Outcome<MemberRow[]>>;
  listTags(serverId: string): Promise<Outcome<Tag[]>>;
  listMemberTags(serverId: string): Promise<Outcome<MemberTagLink[]>>;
  createServer(name: string, color: string, me: string): Promise<Outcome<Server>>;
  addOwnMembership(serverId: string, me: string): Promise<Outcome<null>>;
  redeemInvite(code: string): Promise<Outcome<string | null>>;
  currentInvite(serverId: string, now: string): Promise<Outcome<Invite | null>>;
  revokeInvite(code: string): Promise<Outcome<null>>;
  createInvite(serverId: string, me: string, expiresAt: string): Promise<Outcome<Invite>>;
  deleteMembership(serverId: string, profileId: string): Promise<Outcome<null>>;
  setRole(serverId: string, profileId: string, role: MemberRole): Promise<Outcome<null>>;
  updateServer(serverId: string, change: Partial<Pick<Server, 'icon_url' | 'join_sound_url'>>): Promise<Outcome<null>>;
  createTag(serverId: string, name: string, color: string): Promise<Outcome<Tag>>;
  deleteTag(tagId: string): Promise<Outcome<null>>;
  addMemberTag(serverId: string, tagId: string, profileId: string): Promise<Outcome<null>>;
  removeMemberTag(tagId: string, profileId: string): Promise<Outcome<null>>;
  createChannel(serverId: string, name: string, kind: ChannelKind): Promise<Outcome<null>>;
}


export function supabaseCommunityBackend(db: Backend): CommunityBackend {
  return {
    async listMyCommunities(me) {
      // Oldest membership first: the rail keeps the order in which the user joined.
      const result = await db
        .from('server_members')
        .select(`created_at, servers(${SERVER_COLUMNS})`)
        .eq('profile_id', me)
        .order('created_at', { ascending: true });
      return outcome(result, (rows) =>
        (rows ?? []).flatMap((row) => (row.servers ? [row.servers] : [])),
      );
    },
    async listChannels(serverId) {
      const result = await db.from('channels').select(CHANNEL_COLUMNS).eq('server_id', serverId).order('created_at', { ascending: true });
      return outcome(result, (rows) => rows ?? []);
    },
    async listMemberRows(serverId) {
      const result = await db.from('server_members').select('profile_id, role, profiles(username, avatar_url)').eq('server_id', serverId);
      return outcome(result, (rows): MemberRow[] => rows ?? []);
    },
    async listTags(serverId) {
      const result = await db.from('tags').select(TAG_COLUMNS).eq('server_id', serverId).order('created_at', { ascending: true });
      return outcome(result, (rows) => rows ?? []);
    },
    async listMemberTags(serverId) {
      const result = await db.from('member_tags').select(`profile_id, tags(${TAG_COLUMNS})`).eq('server_id', serverId);
      return outcome(result, (rows): MemberTagLink[] => rows ?? []);
    },
    async createServer(name, color, me) {
      const result = await db.from('servers').insert({ name, color, owner_id: me }).select(SERVER_COLUMNS).single();
      return outcome(result, (row): Server => row);
    },
    async addOwnMembership(serverId, me) {
      return outcome(await db.from('server_members').insert({ server_id: serverId, profile_id: me, role: 'admin' }), nothing);
    },
    async redeemInvite(code) {
      const result = await db.rpc('redeem_invite', { _code: code });
      return outcome(result, (id) => (typeof id === 'string' && id ? id : null));
    },
    async currentInvite(serverId, now) {
      const result = await db
        .from('invites')
        .select(INVITE_COLUMNS)
        .eq('server_id', serverId)
        .eq('revoked', false)
        .gt('expires_at', now)
        .order('created_at', { ascending: false })
        .limit(1)
        .maybeSingle();
      return outcome(result, (row) => row ?? null);
    },
    async revokeInvite(code) {
      return outcome(await db.from('invites').update({ revoked: true }).eq('code', code), nothing);
    },
    async createInvite(serverId, me, expiresAt) {
      const result = await db
        .from('invites')
        .insert({ server_id: serverId, created_by: me, expires_at: expiresAt })
        .select(INVITE_COLUMNS)
        .single();
      return outcome(result, (row): Invite => row);
    },
    async deleteMembership(serverId, profileId) {
      return outcome(await db.from('server_members').delete().eq('server_id', serverId).eq('profile_id', profileId), nothing);
    },
    async setRole(serverId, profileId, role) {
      return outcome(await db.from('server_members').update({ role }).eq('server_id', serverId).eq('profile_id', profileId), nothing);
    },
    async updateServer(serverId, change) {
      return outcome(await db.from('servers').update(change).eq('id', serverId), nothing);
    },
    async createTag(serverId, name, color) {
      const result = await db.from('tags').insert({ server_id: serverId, name, color }).select(TAG_COLUMNS).single();
      return outcome(result, (row): Tag => row);
    },
    async deleteTag(tagId) {
      return outcome(await db.from('tags').delete().eq('id', tagId), nothing);
    },
    async addMemberTag(serverId, tagId, profileId) {
      return outcome(await db.from('member_tags').insert({ tag_id: tagId, profile_id: profileId, server_id: serverId }), nothing);
    },
    async removeMemberTag(tagId, profileId) {
      return outcome(await db.from('member_tags').delete().eq('tag_id', tagId).eq('profile_id', profileId), nothing);
    },
    async createChannel(serverId, name, kind) {
      return outcome(await db.from('channels').insert({ server_id: serverId, name, kind }), nothing);
    },
  };
}
