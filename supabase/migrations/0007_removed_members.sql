-- Removal from a community takes full effect. A removed member reads none of
-- their old rows, but a write without a filter needs no reading, so every
-- write that authorship alone allowed also needs membership now.

drop policy messages_update_author on public.messages;
create policy messages_update_author on public.messages for update to authenticated
  using (author_id = (select auth.uid()) and private.is_channel_member(channel_id))
  with check (author_id = (select auth.uid()) and private.is_channel_member(channel_id));

drop policy messages_delete_author_or_moderator on public.messages;
create policy messages_delete_author_or_moderator on public.messages for delete to authenticated
  using ((author_id = (select auth.uid()) and private.is_channel_member(channel_id))
         or private.can_moderate_channel(channel_id));

drop policy message_reactions_delete_own on public.message_reactions;
create policy message_reactions_delete_own on public.message_reactions for delete to authenticated
  using (profile_id = (select auth.uid()) and private.can_read_message(message_id));

drop policy invites_update_creator_or_owner on public.invites;
create policy invites_update_creator_or_owner on public.invites for update to authenticated
  using ((created_by = (select auth.uid()) and private.is_member(server_id)) or private.is_owner(server_id))
  with check ((created_by = (select auth.uid()) and private.is_member(server_id)) or private.is_owner(server_id));
