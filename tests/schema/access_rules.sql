-- Who may read and write each table: one case per actor and operation,
-- attacks included. Every case runs as that user and is undone afterwards.
-- Expected: 'rows:<n>' (rows seen or changed; 0 means silently filtered out by
-- row-level security) or the SQLSTATE of the refusal:
-- 42501 refused by policy or privilege, 23505 unique, 23514 check, 23503 foreign key.
begin;

create temp table cases (label text, actor text, statement text, expected text) on commit drop;

insert into cases values
-- profiles: signed-in users read; own row only for writes; nobody deletes
('stranger reads every profile', 'stranger', $$select * from public.profiles$$, 'rows:6'),
('newbie creates own profile', 'newbie', $$insert into public.profiles (id, username) values (tests.id('newbie'), 'novato')$$, 'rows:1'),
('newbie cannot create a profile for someone else', 'newbie', $$insert into public.profiles (id, username) values (tests.id('pal'), 'impostor')$$, '42501'),
('profile bootstrap upsert of own row', 'member', $$insert into public.profiles (id, username) values (tests.id('member'), 'membro2') on conflict (id) do update set id = excluded.id, username = excluded.username$$, 'rows:1'),
('upsert cannot overwrite another profile', 'stranger', $$insert into public.profiles (id, username) values (tests.id('member'), 'hacked') on conflict (id) do update set username = excluded.username$$, '42501'),
('member updates own status', 'member', $$update public.profiles set status_text = 'ocupado' where id = tests.id('member')$$, 'rows:1'),
('member cannot update another profile', 'member', $$update public.profiles set username = 'hacked' where id = tests.id('owner')$$, 'rows:0'),
('member cannot move own profile to another id', 'member', $$update public.profiles set id = tests.id('newbie') where id = tests.id('member')$$, '42501'),
('nobody deletes a profile', 'member', $$delete from public.profiles where id = tests.id('member')$$, 'rows:0'),

-- servers: members and the owner read; created as oneself; the owner updates
('member reads own communities only', 'member', $$select * from public.servers$$, 'rows:1'),
('owner without membership row still reads it', 'pal', $$select * from public.servers where id = tests.id('lonely')$$, 'rows:1'),
('stranger does not read hub', 'stranger', $$select * from public.servers where id = tests.id('hub')$$, 'rows:0'),
('create a community as oneself', 'stranger', $$insert into public.servers (name, color, owner_id) values ('Novo', '#8B5CF6', tests.id('stranger'))$$, 'rows:1'),
('forged owner_id is refused', 'stranger', $$insert into public.servers (name, owner_id) values ('Falso', tests.id('member'))$$, '42501'),
('anon cannot create a community', 'anon', $$insert into public.servers (name, owner_id) values ('Anon', tests.id('member'))$$, '42501'),
('owner sets the icon', 'owner', $$update public.servers set icon_url = 'https://x/i.png', join_sound_url = null where id = tests.id('hub')$$, 'rows:1'),
('admin member is not the owner', 'moderator', $$update public.servers set icon_url = 'https://x/i.png' where id = tests.id('hub')$$, 'rows:0'),
('owner cannot hand the community over', 'owner', $$update public.servers set owner_id = tests.id('member') where id = tests.id('hub')$$, '42501'),
('nobody deletes a community', 'owner', $$delete from public.servers where id = tests.id('hub')$$, 'rows:0'),

-- server_members
('member reads the member list', 'member', $$select * from public.server_members where server_id = tests.id('hub')$$, 'rows:3'),
('stranger reads no hub member', 'stranger', $$select * from public.server_members where server_id = tests.id('hub')$$, 'rows:0'),
('owner adds own row as admin after creating', 'pal', $$insert into public.server_members (server_id, profile_id, role) values (tests.id('lonely'), tests.id('pal'), 'admin')$$, 'rows:1'),
('joining without an invite is refused', 'stranger', $$insert into public.server_members (server_id, profile_id, role) values (tests.id('hub'), tests.id('stranger'), 'membro')$$, '42501'),
('joining as admin without owning is refused', 'stranger', $$insert into public.server_members (server_id, profile_id, role) values (tests.id('hub'), tests.id('stranger'), 'admin')$$, '42501'),
('owner cannot add someone else', 'owner', $$insert into public.server_members (server_id, profile_id, role) values (tests.id('hub'), tests.id('pal'), 'admin')$$, '42501'),
('member cannot raise own role', 'member', $$update public.server_members set role = 'admin' where profile_id = tests.id('member')$$, 'rows:0'),
('moderator cannot change roles', 'moderator', $$update public.server_members set role = 'moderador' where profile_id = tests.id('member')$$, 'rows:0'),
('owner cycles a role', 'owner', $$update public.server_members set role = 'moderador' where server_id = tests.id('hub') and profile_id = tests.id('member')$$, 'rows:1'),
('owner cannot move a member to another community', 'owner', $$update public.server_members set server_id = tests.id('elsewhere') where profile_id = tests.id('member')$$, '42501'),
('unknown role is refused', 'owner', $$update public.server_members set role = 'dono' where profile_id = tests.id('member')$$, '23514'),
('member leaves', 'member', $$delete from public.server_members where server_id = tests.id('hub') and profile_id = tests.id('member')$$, 'rows:1'),
('member cannot remove another member', 'member', $$delete from public.server_members where profile_id = tests.id('moderator')$$, 'rows:0'),
('moderator cannot remove a member', 'moderator', $$delete from public.server_members where profile_id = tests.id('member')$$, 'rows:0'),
('owner removes a member', 'owner', $$delete from public.server_members where server_id = tests.id('hub') and profile_id = tests.id('member')$$, 'rows:1'),

-- channels
('member reads channels', 'member', $$select * from public.channels$$, 'rows:2'),
('stranger reads no hub channel', 'stranger', $$select * from public.channels where server_id = tests.id('hub')$$, 'rows:0'),
('member creates a channel', 'member', $$insert into public.channels (server_id, name, kind) values (tests.id('hub'), 'novo', 'voice')$$, 'rows:1'),
('stranger cannot create a channel in hub', 'stranger', $$insert into public.channels (server_id, name, kind) values (tests.id('hub'), 'invasão', 'text')$$, '42501'),
('nobody renames a channel', 'owner', $$update public.channels set name = 'x' where id = tests.id('hub_text')$$, '42501'),
('nobody deletes a channel', 'owner', $$delete from public.channels where id = tests.id('hub_text')$$, 'rows:0'),

-- messages
('member reads hub messages', 'member', $$select * from public.messages where channel_id = tests.id('hub_text')$$, 'rows:3'),
('stranger reads no hub message', 'stranger', $$select * from public.messages where channel_id = tests.id('hub_text')$$, 'rows:0'),
('member posts as self', 'member', $$insert into public.messages (channel_id, author_id, content) values (tests.id('hub_text'), tests.id('member'), 'olá')$$, 'rows:1'),
('posting into a community one is not in', 'stranger', $$insert into public.messages (channel_id, author_id, content) values (tests.id('hub_text'), tests.id('stranger'), 'spam')$$, '42501'),
('forged author_id is refused', 'member', $$insert into public.messages (channel_id, author_id, content) values (tests.id('hub_text'), tests.id('owner'), 'sou o dono')$$, '42501'),
('author edits own message', 'member', $$update public.messages set content = 'editado', edited_at = now() where id = tests.id('msg_by_member')$$, 'rows:1'),
('others cannot edit it, owner included', 'owner', $$update public.messages set content = 'editado' where id = tests.id('msg_by_member')$$, 'rows:0'),
('author cannot move a message to another channel', 'member', $$update public.messages set channel_id = tests.id('elsewhere_text') where id = tests.id('msg_by_member')$$, '42501'),
('author cannot re-attribute a message', 'member', $$update public.messages set author_id = tests.id('owner') where id = tests.id('msg_by_member')$$, '42501'),
('author deletes own message', 'member', $$delete from public.messages where id = tests.id('msg_by_member')$$, 'rows:1'),
('moderator deletes another''s message', 'moderator', $$delete from public.messages where id = tests.id('msg_by_member')$$, 'rows:1'),
('owner deletes another''s message', 'owner', $$delete from public.messages where id = tests.id('msg_by_member')$$, 'rows:1'),
('plain member cannot delete another''s message', 'member', $$delete from public.messages where id = tests.id('msg_by_owner')$$, 'rows:0'),
('stranger cannot delete any hub message', 'stranger', $$delete from public.messages where channel_id = tests.id('hub_text')$$, 'rows:0'),
-- a removed member sees none of their old rows, but an unfiltered write needs no reading
('removed member cannot rewrite old messages', 'former', $$update public.messages set content = 'reescrito', edited_at = now()$$, 'rows:0'),
('removed member cannot delete old messages', 'former', $$delete from public.messages$$, 'rows:0'),

-- message_reactions
('member reads reactions', 'member', $$select * from public.message_reactions$$, 'rows:2'),
('stranger reads no hub reaction', 'stranger', $$select * from public.message_reactions$$, 'rows:0'),
('member reacts as self', 'owner', $$insert into public.message_reactions (message_id, profile_id, emoji) values (tests.id('msg_by_member'), tests.id('owner'), '🎉')$$, 'rows:1'),
('forged profile_id on a reaction', 'owner', $$insert into public.message_reactions (message_id, profile_id, emoji) values (tests.id('msg_by_member'), tests.id('moderator'), '🎉')$$, '42501'),
('stranger cannot react in hub', 'stranger', $$insert into public.message_reactions (message_id, profile_id, emoji) values (tests.id('msg_by_owner'), tests.id('stranger'), '🎉')$$, '42501'),
('the same reaction twice is one row', 'member', $$insert into public.message_reactions (message_id, profile_id, emoji) values (tests.id('msg_by_owner'), tests.id('member'), '👍')$$, '23505'),
('member removes own reaction', 'member', $$delete from public.message_reactions where profile_id = tests.id('member')$$, 'rows:1'),
('owner cannot remove someone else''s reaction', 'owner', $$delete from public.message_reactions$$, 'rows:0'),
('removed member cannot take back old reactions', 'former', $$delete from public.message_reactions$$, 'rows:0'),
('nobody updates a reaction', 'member', $$update public.message_reactions set emoji = '👎'$$, '42501'),

-- dm_channels
('each of the pair reads the conversation', 'owner', $$select * from public.dm_channels$$, 'rows:1'),
('a third user reads no conversation', 'stranger', $$select * from public.dm_channels$$, 'rows:0'),
('friends open a conversation', 'moderator', $$insert into public.dm_channels (user_a, user_b) values (tests.id('owner'), tests.id('moderator'))$$, 'rows:1'),
('a third user cannot open it for them', 'stranger', $$insert into public.dm_channels (user_a, user_b) values (tests.id('owner'), tests.id('moderator'))$$, '42501'),
('a conversation with a non-friend', 'stranger', $$insert into public.dm_channels (user_a, user_b) values (tests.id('owner'), tests.id('stranger'))$$, '42501'),
('a conversation with a pending request', 'member', $$insert into public.dm_channels (user_a, user_b) values (tests.id('member'), tests.id('pal'))$$, '42501'),
('the pair in the wrong order', 'owner', $$insert into public.dm_channels (user_a, user_b) values (tests.id('moderator'), tests.id('owner'))$$, '23514'),
('the pair opened twice', 'member', $$insert into public.dm_channels (user_a, user_b) values (tests.id('owner'), tests.id('member'))$$, '23505'),

-- dm_messages
('the other user reads the direct messages', 'owner', $$select * from public.dm_messages$$, 'rows:1'),
('reading another pair''s direct messages', 'moderator', $$select * from public.dm_messages$$, 'rows:0'),
('one of the pair writes as self', 'owner', $$insert into public.dm_messages (dm_channel_id, author_id, content) values (tests.id('dm_owner_member'), tests.id('owner'), 'oi')$$, 'rows:1'),
('writing into another pair''s conversation', 'stranger', $$insert into public.dm_messages (dm_channel_id, author_id, content) values (tests.id('dm_owner_member'), tests.id('stranger'), 'oi')$$, '42501'),
('forged author in a conversation', 'owner', $$insert into public.dm_messages (dm_channel_id, author_id, content) values (tests.id('dm_owner_member'), tests.id('member'), 'oi')$$, '42501'),
('author edits a direct message', 'member', $$update public.dm_messages set content = 'editado', edited_at = now() where id = tests.id('dm_msg_by_member')$$, 'rows:1'),
('the other user cannot edit it', 'owner', $$update public.dm_messages set content = 'editado' where id = tests.id('dm_msg_by_member')$$, 'rows:0'),
('the other user cannot delete it', 'owner', $$delete from public.dm_messages where id = tests.id('dm_msg_by_member')$$, 'rows:0'),
('author deletes a direct message', 'member', $$delete from public.dm_messages where id = tests.id('dm_msg_by_member')$$, 'rows:1'),

-- friendships
('a user reads own friendships both ways', 'member', $$select * from public.friendships$$, 'rows:2'),
('an outsider reads none', 'stranger', $$select * from public.friendships$$, 'rows:0'),
('send a request', 'stranger', $$insert into public.friendships (requester_id, addressee_id, status) values (tests.id('stranger'), tests.id('pal'), 'pending')$$, 'rows:1'),
('forged requester_id', 'stranger', $$insert into public.friendships (requester_id, addressee_id, status) values (tests.id('pal'), tests.id('stranger'), 'pending')$$, '42501'),
('a request born accepted', 'stranger', $$insert into public.friendships (requester_id, addressee_id, status) values (tests.id('stranger'), tests.id('pal'), 'accepted')$$, '42501'),
('befriending oneself', 'stranger', $$insert into public.friendships (requester_id, addressee_id, status) values (tests.id('stranger'), tests.id('stranger'), 'pending')$$, '23514'),
('a second row in the other direction', 'pal', $$insert into public.friendships (requester_id, addressee_id, status) values (tests.id('pal'), tests.id('member'), 'pending')$$, '23505'),
('a second row in the same direction', 'member', $$insert into public.friendships (requester_id, addressee_id, status) values (tests.id('member'), tests.id('pal'), 'pending')$$, '23505'),
('the addressee accepts', 'pal', $$update public.friendships set status = 'accepted' where requester_id = tests.id('member') and addressee_id = tests.id('pal')$$, 'rows:1'),
('accepting one''s own request', 'member', $$update public.friendships set status = 'accepted' where requester_id = tests.id('member') and addressee_id = tests.id('pal')$$, 'rows:0'),
('an outsider cannot accept it', 'stranger', $$update public.friendships set status = 'accepted' where addressee_id = tests.id('pal')$$, 'rows:0'),
('an accepted friendship does not go back to pending', 'member', $$update public.friendships set status = 'pending' where requester_id = tests.id('owner') and addressee_id = tests.id('member')$$, 'rows:0'),
('the addressee cannot swap the requester', 'pal', $$update public.friendships set requester_id = tests.id('stranger') where addressee_id = tests.id('pal')$$, '42501'),
('the requester cancels', 'member', $$delete from public.friendships where requester_id = tests.id('member') and addressee_id = tests.id('pal')$$, 'rows:1'),
('the addressee declines', 'pal', $$delete from public.friendships where requester_id = tests.id('member') and addressee_id = tests.id('pal')$$, 'rows:1'),
('an outsider cannot end a friendship', 'stranger', $$delete from public.friendships$$, 'rows:0'),

-- tags
('member reads tags', 'member', $$select * from public.tags$$, 'rows:1'),
('stranger reads no hub tag', 'stranger', $$select * from public.tags where server_id = tests.id('hub')$$, 'rows:0'),
('owner creates a tag', 'owner', $$insert into public.tags (server_id, name, color) values (tests.id('hub'), 'novo', '#F59E0B')$$, 'rows:1'),
('moderator cannot create a tag', 'moderator', $$insert into public.tags (server_id, name, color) values (tests.id('hub'), 'novo', null)$$, '42501'),
('owner deletes a tag', 'owner', $$delete from public.tags where id = tests.id('hub_tag')$$, 'rows:1'),
('member cannot delete a tag', 'member', $$delete from public.tags where id = tests.id('hub_tag')$$, 'rows:0'),
('nobody renames a tag', 'owner', $$update public.tags set name = 'x'$$, '42501'),

-- member_tags
('member reads member tags', 'member', $$select * from public.member_tags$$, 'rows:1'),
('stranger reads no hub member tag', 'stranger', $$select * from public.member_tags$$, 'rows:0'),
('owner tags a member', 'owner', $$insert into public.member_tags (tag_id, profile_id, server_id) values (tests.id('hub_tag'), tests.id('moderator'), tests.id('hub'))$$, 'rows:1'),
('owner cannot tag a non-member', 'owner', $$insert into public.member_tags (tag_id, profile_id, server_id) values (tests.id('hub_tag'), tests.id('pal'), tests.id('hub'))$$, '23503'),
('a tag under another community''s id', 'owner', $$insert into public.member_tags (tag_id, profile_id, server_id) values (tests.id('elsewhere_tag'), tests.id('moderator'), tests.id('hub'))$$, '23514'),
('member cannot tag anyone', 'member', $$insert into public.member_tags (tag_id, profile_id, server_id) values (tests.id('hub_tag'), tests.id('moderator'), tests.id('hub'))$$, '42501'),
('owner removes a member tag', 'owner', $$delete from public.member_tags where profile_id = tests.id('member')$$, 'rows:1'),
('member cannot remove own tag', 'member', $$delete from public.member_tags where profile_id = tests.id('member')$$, 'rows:0'),

-- invites
('member reads the community''s invites', 'member', $$select * from public.invites where server_id = tests.id('hub')$$, 'rows:6'),
('stranger reads no hub invite', 'stranger', $$select * from public.invites where server_id = tests.id('hub')$$, 'rows:0'),
('member creates an invite', 'moderator', $$insert into public.invites (server_id, created_by, expires_at) values (tests.id('hub'), tests.id('moderator'), now() + interval '7 days') returning code, expires_at, revoked, uses, max_uses$$, 'rows:1'),
('forged created_by on an invite', 'moderator', $$insert into public.invites (server_id, created_by, expires_at) values (tests.id('hub'), tests.id('owner'), now())$$, '42501'),
('stranger cannot invite into hub', 'stranger', $$insert into public.invites (server_id, created_by, expires_at) values (tests.id('hub'), tests.id('stranger'), now())$$, '42501'),
('creator revokes own invite', 'member', $$update public.invites set revoked = true where code = 'VALIDCODE1'$$, 'rows:1'),
('owner revokes a member''s invite', 'owner', $$update public.invites set revoked = true where code = 'VALIDCODE1'$$, 'rows:1'),
('moderator cannot revoke another''s invite', 'moderator', $$update public.invites set revoked = true where code = 'VALIDCODE1'$$, 'rows:0'),
('removed member cannot revoke old invites', 'former', $$update public.invites set revoked = true$$, 'rows:0'),
('creator cannot reset the use count', 'member', $$update public.invites set uses = 0 where code = 'VALIDCODE1'$$, '42501'),
('nobody deletes an invite', 'owner', $$delete from public.invites$$, 'rows:0');

-- anon (no session, or only the publishable key) sees and removes nothing anywhere
insert into cases
select 'anon ' || operation || ' ' || tablename, 'anon', format(statement, tablename), 'rows:0'
from (values ('profiles'), ('servers'), ('server_members'), ('channels'), ('messages'), ('message_reactions'),
             ('dm_channels'), ('dm_messages'), ('friendships'), ('tags'), ('member_tags'), ('invites')) as t (tablename),
     (values ('reads', 'select * from public.%I'), ('deletes', 'delete from public.%I')) as o (operation, statement);

select plan((select count(*)::int from cases));

select is(tests.try_as(actor, statement), expected, label) from cases order by label;

select * from finish();
rollback;
