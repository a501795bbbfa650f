-- The realtime change feed covers exactly the tables the pages follow, and
-- their deletes carry the whole old row.
begin;
select plan(2);

select set_eq(
  $$select tablename::text from pg_publication_tables where pubname = 'supabase_realtime' and schemaname = 'public'$$,
  array['server_members', 'tags', 'member_tags', 'messages', 'message_reactions', 'dm_messages', 'friendships'],
  'the seven followed tables are published');

select is_empty(
  $$select relname from pg_class c join pg_publication_tables p on p.tablename = c.relname and p.schemaname = 'public'
    where c.relnamespace = 'public'::regnamespace and c.relreplident <> 'f'$$,
  'published tables log whole old rows');

select * from finish();
rollback;
