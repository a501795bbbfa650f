-- Who may read and write what. The pages only hide buttons; these rules are the
-- real access control. auth.uid() is wrapped in a sub-select so it is
-- evaluated once per statement, not once per row.

-- Privileges: as on a hosted project the API roles reach every table and
-- row-level security decides. Updates are narrowed to the columns that may
-- change, so an allowed update cannot move a row elsewhere or forge its author.
revoke all on public.profiles, public.servers, public.server_members, public.channels, public.messages,
  public.message_reactions, public.dm_channels, public.dm_messages, public.friendships, public.tags,
  public.member_tags, public.invites
  from anon, authenticated;

grant select, insert, delete on public.profiles, public.servers, public.server_members, public.channels,
  public.messages, public.message_reactions, public.dm_channels, public.dm_messages, public.friendships,
  public.tags, public.member_tags, public.invites
  to anon, authenticated;

-- the profile bootstrap upserts {id, username}, which updates id to itself
grant update (id, username, avatar_url, status_text) on public.profiles to anon, authenticated;
grant update (name, color, icon_url, join_sound_url) on public.servers to anon, authenticated;
grant update (role) on public.server_members to anon, authenticated;
grant update (content, edited_at) on public.messages to anon, authenticated;
grant update (content, edited_at) on public.dm_messages to anon, authenticated;
grant update (status) on public.friendships to anon, authenticated;
grant update (revoked) on public.invites to anon, authenticated;

grant all on public.profiles, public.servers, public.server_members, public.channels, public.messages,
  public.message_reactions, public.dm_channels, public.dm_messages, public.friendships, public.tags,
  public.member_tags, public.invites
  to service_role;

alter table public.profiles enable row level security;
alter table public.servers enable row level security;
alter table public.server_members enable row level security;
alter table public.channels enable row level security;
alter table public.messages enable row level security;
alter table public.message_reactions enable row level security;
alter table public.dm_channels enable row level security;
alter table public.dm_messages enable row level security;
alter table public.friendships enable row level security;
alter table public.tags enable row level security;
alter table public.member_tags enable row level security;
alter table public.invites enable row level security;

-- profiles: every signed-in user reads; each writes only their own row.
create policy profiles_read on public.profiles for select to authenticated
  using (true);
create policy profiles_insert_own on public.profiles for insert to authenticated
  with check (id = (select auth.uid()));
create policy profiles_update_own on public.profiles for update to authenticated
  using (id = (select auth.uid()))
  with check (id = (select auth.uid()));

-- servers: members and the owner read (an owner who left can rejoin as owner).
create policy servers_read on public.servers for select to authenticated
  using (owner_id = (select auth.uid()) or id in (select private.my_server_ids()));
create policy servers_insert_own on public.servers for insert to authenticated
  with check (owner_id = (select auth.uid()));
create policy servers_update_owner on public.servers for update to authenticated
  using (owner_id = (select auth.uid()))
  with check (owner_id = (select auth.uid()));

-- server_members: the owner adds themself as "admin"; everyone else joins
-- through redeem_invite. The owner sets roles and removes members; anyone leaves.
create policy server_members_read on public.server_members for select to authenticated
  using (server_id in (select private.my_server_ids()));
create policy server_members_insert_owner on public.server_members for insert to authenticated
  with check (profile_id = (select auth.uid()) and role = 'admin' and private.is_owner(server_id));
create policy server_members_update_owner on public.server_members for update to authenticated
  using (private.is_owner(server_id))
  with check (private.is_owner(server_id));
create policy server_members_delete_self_or_owner on public.server_members for delete to authenticated
  using (profile_id = (select auth.uid()) or private.is_owner(server_id));

-- channels: members read and create; nobody renames or deletes.
create policy channels_read on public.channels for select to authenticated
  using (server_id in (select private.my_server_ids()));
create policy channels_insert_member on public.channels for insert to authenticated
  with check (private.is_member(server_id));

-- messages: members read and post as themselves; the author edits; the author
-- or the community's owner, "moderador" or "admin" deletes.
create policy messages_read on public.messages for select to authenticated
  using (channel_id in (select private.my_channel_ids()));
create policy messages_insert_member on public.messages for insert to authenticated
  with check (author_id = (select auth.uid()) and private.is_channel_member(channel_id));
create policy messages_update_author on public.messages for update to authenticated
  using (author_id = (select auth.uid()))
  with check (author_id = (select auth.uid()));
create policy messages_delete_author_or_moderator on public.messages for delete to authenticated
  using (author_id = (select auth.uid()) or private.can_moderate_channel(channel_id));

-- message_reactions: members read and react as themselves; each removes their own.
-- readable when its message is (the messages policy applies inside)
create policy message_reactions_read on public.message_reactions for select to authenticated
  using (exists (select 1 from public.messages m where m.id = message_id));
create policy message_reactions_insert_member on public.message_reactions for insert to authenticated
  with check (profile_id = (select auth.uid()) and private.can_read_message(message_id));
create policy message_reactions_delete_own on public.message_reactions for delete to authenticated
  using (profile_id = (select auth.uid()));

-- dm_channels: the two users read; one of them opens it, only between friends.
create policy dm_channels_read on public.dm_channels for select to authenticated
  using ((select auth.uid()) in (user_a, user_b));
create policy dm_channels_insert_friends on public.dm_channels for insert to authenticated
  with check ((select auth.uid()) in (user_a, user_b) and private.are_friends(user_a, user_b));

-- dm_messages: the two users read and post as themselves; the author edits and deletes.
create policy dm_messages_read on public.dm_messages for select to authenticated
  using (dm_channel_id in (select private.my_dm_channel_ids()));
create policy dm_messages_insert_participant on public.dm_messages for insert to authenticated
  with check (author_id = (select auth.uid()) and private.is_dm_participant(dm_channel_id));
create policy dm_messages_update_author on public.dm_messages for update to authenticated
  using (author_id = (select auth.uid()))
  with check (author_id = (select auth.uid()));
create policy dm_messages_delete_author on public.dm_messages for delete to authenticated
  using (author_id = (select auth.uid()));

-- friendships: a request is asked as oneself and starts "pending" (one row per
-- pair either way is a unique index); only the addressee accepts; either ends it.
create policy friendships_read on public.friendships for select to authenticated
  using ((select auth.uid()) in (requester_id, addressee_id));
create policy friendships_insert_request on public.friendships for insert to authenticated
  with check (requester_id = (select auth.uid()) and status = 'pending');
create policy friendships_accept on public.friendships for update to authenticated
  using (addressee_id = (select auth.uid()) and status = 'pending')
  with check (addressee_id = (select auth.uid()) and status = 'accepted');
create policy friendships_delete_party on public.friendships for delete to authenticated
  using ((select auth.uid()) in (requester_id, addressee_id));

-- tags and member_tags: members read; the owner creates and deletes. A member
-- tag's target must be a member (foreign key) of the tag's community (trigger).
create policy tags_read on public.tags for select to authenticated
  using (server_id in (select private.my_server_ids()));
create policy tags_insert_owner on public.tags for insert to authenticated
  with check (private.is_owner(server_id));
create policy tags_delete_owner on public.tags for delete to authenticated
  using (private.is_owner(server_id));

create policy member_tags_read on public.member_tags for select to authenticated
  using (server_id in (select private.my_server_ids()));
create policy member_tags_insert_owner on public.member_tags for insert to authenticated
  with check (private.is_owner(server_id));
create policy member_tags_delete_owner on public.member_tags for delete to authenticated
  using (private.is_owner(server_id));

-- invites: members read and create them as themselves; the creator or the
-- owner revokes. Redeeming goes through redeem_invite.
create policy invites_read on public.invites for select to authenticated
  using (server_id in (select private.my_server_ids()));
create policy invites_insert_member on public.invites for insert to authenticated
  with check (created_by = (select auth.uid()) and private.is_member(server_id));
create policy invites_update_creator_or_owner on public.invites for update to authenticated
  using (created_by = (select auth.uid()) or private.is_owner(server_id))
  with check (created_by = (select auth.uid()) or private.is_owner(server_id));
