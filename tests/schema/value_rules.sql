-- Column value rules hold whoever writes, so they are checked as the table
-- owner (row-level security out of the way). 'rows:1' = accepted.
begin;

create temp table cases (label text, statement text, expected text) on commit drop;

insert into cases values
('username empty', $$update public.profiles set username = '' where id = tests.id('member')$$, '23514'),
('username blank', $$update public.profiles set username = '   ' where id = tests.id('member')$$, '23514'),
('username taken', $$update public.profiles set username = 'owner' where id = tests.id('member')$$, '23505'),
('status text empty', $$update public.profiles set status_text = '' where id = tests.id('member')$$, '23514'),
('status text of 80 characters', $$update public.profiles set status_text = repeat('á', 80) where id = tests.id('member')$$, 'rows:1'),
('status text of 81 characters', $$update public.profiles set status_text = repeat('á', 81) where id = tests.id('member')$$, '23514'),
('status text cleared', $$update public.profiles set status_text = null where id = tests.id('member')$$, 'rows:1'),
('community name untrimmed', $$insert into public.servers (name, owner_id) values (' Hub', tests.id('owner'))$$, '23514'),
('community name with a trailing no-break space', $$insert into public.servers (name, owner_id) values (E'Hub\u00a0', tests.id('owner'))$$, '23514'),
('community name empty', $$insert into public.servers (name, owner_id) values ('', tests.id('owner'))$$, '23514'),
('community name with inner spaces', $$insert into public.servers (name, owner_id) values ('Meu  Servidor', tests.id('owner'))$$, 'rows:1'),
('community colour from the palette', $$insert into public.servers (name, color, owner_id) values ('A', '#34D399', tests.id('owner'))$$, 'rows:1'),
('community colour not #RRGGBB', $$insert into public.servers (name, color, owner_id) values ('A', 'red', tests.id('owner'))$$, '23514'),
('community colour too short', $$insert into public.servers (name, color, owner_id) values ('A', '#FFF', tests.id('owner'))$$, '23514'),
('member role unknown', $$update public.server_members set role = 'Admin' where profile_id = tests.id('member')$$, '23514'),
('channel kind unknown', $$insert into public.channels (server_id, name, kind) values (tests.id('hub'), 'x', 'video')$$, '23514'),
('channel name untrimmed', $$insert into public.channels (server_id, name, kind) values (tests.id('hub'), E'x\n', 'text')$$, '23514'),
('message content untrimmed', $$insert into public.messages (channel_id, author_id, content) values (tests.id('hub_text'), tests.id('member'), ' oi')$$, '23514'),
('message empty without attachment', $$insert into public.messages (channel_id, author_id, content) values (tests.id('hub_text'), tests.id('member'), '')$$, '23514'),
('message empty with attachment', $$insert into public.messages (channel_id, author_id, content, attachment_url, attachment_name, attachment_type) values (tests.id('hub_text'), tests.id('member'), '', 'https://x/a.bin', 'a.bin', '')$$, 'rows:1'),
('message edited down to nothing', $$update public.messages set content = '' where id = tests.id('msg_by_member')$$, '23514'),
('direct message empty without attachment', $$insert into public.dm_messages (dm_channel_id, author_id, content) values (tests.id('dm_owner_member'), tests.id('member'), '')$$, '23514'),
('reaction emoji empty', $$insert into public.message_reactions (message_id, profile_id, emoji) values (tests.id('msg_by_owner'), tests.id('owner'), '')$$, '23514'),
('reaction emoji a ZWJ family', $$insert into public.message_reactions (message_id, profile_id, emoji) values (tests.id('msg_by_owner'), tests.id('owner'), '👨‍👩‍👧‍👦')$$, 'rows:1'),
('reaction emoji a paragraph', $$insert into public.message_reactions (message_id, profile_id, emoji) values (tests.id('msg_by_owner'), tests.id('owner'), repeat('x', 33))$$, '23514'),
('friendship status unknown', $$update public.friendships set status = 'blocked' where addressee_id = tests.id('pal')$$, '23514'),
('friendship with oneself', $$insert into public.friendships (requester_id, addressee_id) values (tests.id('pal'), tests.id('pal'))$$, '23514'),
('friendship pair reversed', $$insert into public.friendships (requester_id, addressee_id) values (tests.id('member'), tests.id('owner'))$$, '23505'),
('conversation pair equal', $$insert into public.dm_channels (user_a, user_b) values (tests.id('pal'), tests.id('pal'))$$, '23514'),
('tag colour invalid', $$insert into public.tags (server_id, name, color) values (tests.id('hub'), 'x', '#GGGGGG')$$, '23514'),
('tag name blank', $$insert into public.tags (server_id, name) values (tests.id('hub'), ' ')$$, '23514'),
('invite max_uses zero', $$insert into public.invites (server_id, created_by, max_uses) values (tests.id('hub'), tests.id('owner'), 0)$$, '23514'),
('invite used beyond max_uses', $$update public.invites set uses = 3 where code = 'USEDUP0001'$$, '23514'),
('invite uses negative', $$update public.invites set uses = -1 where code = 'VALIDCODE1'$$, '23514');

select plan((select count(*)::int from cases) + 3);

select is(tests.try_as('postgres', statement), expected, label) from cases order by label;

-- what the backend fills in by itself
insert into public.invites (server_id, created_by) values (tests.id('hub'), tests.id('owner'));
select ok((select bool_and(code ~ '^[A-Za-z0-9]{10}$') from public.invites where server_id = tests.id('hub') and created_at = now()),
          'invite codes are 10 URL-safe characters');
select is((select count(distinct c)::int from (select private.new_invite_code() as c from generate_series(1, 2000)) codes),
          2000, 'invite codes do not repeat');
select is((select row(revoked, uses, max_uses, expires_at > now() + interval '6 days')::text
           from public.invites where server_id = tests.id('hub') and created_at = now()),
          '(f,0,,t)', 'a new invite is unrevoked, unused, unlimited and runs a week');

select * from finish();
rollback;
