-- One small world that every access case runs against:
--   hub: owned by "owner"; "moderator" is moderador, "member" is membro.
--   elsewhere: owned by "stranger", who is in nothing of hub's.
--   "pal" and "newbie" belong to no community; "newbie" has no profile yet.
--   "former" was removed from hub; their message, reaction and invite stay behind.
--   owner and member are friends with a conversation; owner and moderator are
--   friends without one; member has asked pal (pending).
insert into tests.ids (name, id) values
  -- user ids in a fixed order so the direct-conversation pairs are predictable
  ('owner',     '10000000-0000-4000-8000-000000000000'),
  ('moderator', '20000000-0000-4000-8000-000000000000'),
  ('member',    '30000000-0000-4000-8000-000000000000'),
  ('stranger',  '40000000-0000-4000-8000-000000000000'),
  ('pal',       '50000000-0000-4000-8000-000000000000'),
  ('newbie',    '60000000-0000-4000-8000-000000000000'),
  ('former',    '80000000-0000-4000-8000-000000000000');
insert into tests.ids (name) values
  ('hub'), ('elsewhere'), ('lonely'),
  ('hub_text'), ('hub_voice'), ('elsewhere_text'),
  ('msg_by_member'), ('msg_by_owner'), ('msg_by_former'), ('msg_elsewhere'),
  ('dm_owner_member'), ('dm_msg_by_member'),
  ('hub_tag'), ('elsewhere_tag');

insert into auth.users (id, email)
select id, name || '@example.test' from tests.ids
where name in ('owner', 'moderator', 'member', 'stranger', 'pal', 'newbie', 'former');

insert into public.profiles (id, username)
select id, name from tests.ids where name in ('owner', 'moderator', 'member', 'stranger', 'pal', 'former');

insert into public.servers (id, name, owner_id) values
  (tests.id('hub'), 'Hub', tests.id('owner')),
  (tests.id('elsewhere'), 'Elsewhere', tests.id('stranger')),
  -- created by pal, who has not added their own membership yet
  (tests.id('lonely'), 'Lonely', tests.id('pal'));

insert into public.server_members (server_id, profile_id, role) values
  (tests.id('hub'), tests.id('owner'), 'admin'),
  (tests.id('hub'), tests.id('moderator'), 'moderador'),
  (tests.id('hub'), tests.id('member'), 'membro'),
  (tests.id('elsewhere'), tests.id('stranger'), 'admin');

insert into public.channels (id, server_id, name, kind) values
  (tests.id('hub_text'), tests.id('hub'), 'geral', 'text'),
  (tests.id('hub_voice'), tests.id('hub'), 'voz', 'voice'),
  (tests.id('elsewhere_text'), tests.id('elsewhere'), 'geral', 'text');

insert into public.messages (id, channel_id, author_id, content) values
  (tests.id('msg_by_member'), tests.id('hub_text'), tests.id('member'), 'oi'),
  (tests.id('msg_by_owner'), tests.id('hub_text'), tests.id('owner'), 'bem-vindos'),
  (tests.id('msg_by_former'), tests.id('hub_text'), tests.id('former'), 'tchau'),
  (tests.id('msg_elsewhere'), tests.id('elsewhere_text'), tests.id('stranger'), 'segredo');

insert into public.message_reactions (message_id, profile_id, emoji) values
  (tests.id('msg_by_owner'), tests.id('member'), '👍'),
  (tests.id('msg_by_owner'), tests.id('former'), '👋');

insert into public.friendships (requester_id, addressee_id, status) values
  (tests.id('owner'), tests.id('member'), 'accepted'),
  (tests.id('moderator'), tests.id('owner'), 'accepted'),
  (tests.id('member'), tests.id('pal'), 'pending');

insert into public.dm_channels (id, user_a, user_b) values
  (tests.id('dm_owner_member'), tests.id('owner'), tests.id('member'));

insert into public.dm_messages (id, dm_channel_id, author_id, content) values
  (tests.id('dm_msg_by_member'), tests.id('dm_owner_member'), tests.id('member'), 'e aí');

insert into public.tags (id, server_id, name, color) values
  (tests.id('hub_tag'), tests.id('hub'), 'veterano', '#22D3EE'),
  (tests.id('elsewhere_tag'), tests.id('elsewhere'), 'outro', null);

insert into public.member_tags (tag_id, profile_id, server_id) values
  (tests.id('hub_tag'), tests.id('member'), tests.id('hub'));

insert into public.invites (code, server_id, created_by, expires_at, revoked, uses, max_uses) values
  ('VALIDCODE1', tests.id('hub'), tests.id('member'), now() + interval '7 days', false, 0, null),
  ('FORMER0001', tests.id('hub'), tests.id('former'), now() + interval '7 days', false, 0, null),
  ('REVOKED001', tests.id('hub'), tests.id('owner'), now() + interval '7 days', true, 0, null),
  ('EXPIRED001', tests.id('hub'), tests.id('owner'), now() - interval '1 minute', false, 0, null),
  ('USEDUP0001', tests.id('hub'), tests.id('owner'), now() + interval '7 days', false, 2, 2),
  ('ONEUSE0001', tests.id('hub'), tests.id('owner'), now() + interval '7 days', false, 0, 1),
  ('ELSEWHERE1', tests.id('elsewhere'), tests.id('stranger'), now() + interval '7 days', false, 0, null);

-- one uploader recorded the older way (owner), one the current way (owner_id)
insert into storage.objects (bucket_id, name, owner, owner_id) values
  ('uploads', 'attachments/' || tests.id('hub_text') || '/0001-foto.png', tests.id('member'), null),
  ('uploads', 'avatars/' || tests.id('member') || '/0002-eu.png', null, tests.id('member')::text);

-- a row for the realtime receive checks to find
insert into realtime.messages (topic, extension, private) values ('any', 'broadcast', true);
