-- Change events for the tables the pages follow live, and who may join which
-- realtime channel.

-- Deletes must carry the whole old row: the pages read its identifying columns,
-- and the row's community or pair decides who may receive the event.
alter table public.server_members replica identity full;
alter table public.tags replica identity full;
alter table public.member_tags replica identity full;
alter table public.messages replica identity full;
alter table public.message_reactions replica identity full;
alter table public.dm_messages replica identity full;
alter table public.friendships replica identity full;

-- every project starts with this publication, empty
alter publication supabase_realtime add table
  public.server_members,
  public.tags,
  public.member_tags,
  public.messages,
  public.message_reactions,
  public.dm_messages,
  public.friendships;

-- Private channels: receiving (broadcast and presence) needs SELECT, sending
-- and tracking need INSERT, both while realtime.topic() names the channel.
-- members:, unread: name a community; messages:, voice: a channel of one;
-- dm: a direct conversation; presence:global and friendships-changes are open
-- to every signed-in user.
create policy kivoro_channels_receive on realtime.messages for select to authenticated
  using (private.may_use_topic((select realtime.topic())));
create policy kivoro_channels_send on realtime.messages for insert to authenticated
  with check (private.may_use_topic((select realtime.topic())));
