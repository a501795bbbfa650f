-- Who may join which private realtime channel: receiving needs SELECT on
-- realtime.messages, sending and tracking need INSERT, while realtime.topic()
-- names the channel. Every case is checked for receiving, broadcasting and
-- tracking; broadcasts go only where the pages send them (typing on messages:,
-- signalling on voice: and dm:), presence only on presence:global and voice:.
begin;

create temp table cases (actor text, topic text, allowed boolean) on commit drop;

insert into cases values
('member', 'members:' || tests.id('hub'), true),
('member', 'unread:' || tests.id('hub'), true),
('member', 'messages:' || tests.id('hub_text'), true),
('member', 'voice:' || tests.id('hub_voice'), true),
('member', 'dm:' || tests.id('dm_owner_member'), true),
('owner', 'dm:' || tests.id('dm_owner_member'), true),
('member', 'presence:global', true),
('member', 'friendships-changes', true),
('stranger', 'members:' || tests.id('hub'), false),
('stranger', 'unread:' || tests.id('hub'), false),
('stranger', 'messages:' || tests.id('hub_text'), false),
('stranger', 'voice:' || tests.id('hub_voice'), false),
('moderator', 'dm:' || tests.id('dm_owner_member'), false),
('stranger', 'members:' || tests.id('elsewhere'), true),
('stranger', 'presence:global', true),
-- an id of the wrong kind, or no usable id at all
('member', 'members:' || tests.id('hub_text'), false),
('member', 'messages:' || tests.id('hub'), false),
('member', 'members:not-a-uuid', false),
('member', 'members:', false),
('member', 'members:' || tests.id('hub') || ':x', false),
('member', 'secret:' || tests.id('hub'), false),
('member', 'presence:global2', false),
('member', null, false),
('anon', 'presence:global', false),
('anon', 'friendships-changes', false);

create temp table sends on commit drop as
select actor, topic, extension,
       allowed and case extension
         when 'broadcast' then split_part(topic, ':', 1) in ('messages', 'voice', 'dm')
         else topic = 'presence:global' or split_part(topic, ':', 1) = 'voice'
       end as allowed
from cases cross join (values ('broadcast'), ('presence')) as kinds (extension);

select plan((select count(*)::int from cases) + (select count(*)::int from sends));

select is(tests.try_as(actor, 'select * from realtime.messages', topic),
          case when allowed then 'rows:1' else 'rows:0' end,
          format('%s %s receive on %s', actor, case when allowed then 'may' else 'may not' end, coalesce(topic, 'no topic')))
from cases;

select is(tests.try_as(actor, format($$insert into realtime.messages (topic, extension, private) values (coalesce(realtime.topic(), ''), %L, true)$$, extension), topic),
          case when allowed then 'rows:1' else '42501' end,
          format('%s %s send %s on %s', actor, case when allowed then 'may' else 'may not' end, extension, coalesce(topic, 'no topic')))
from sends;

select * from finish();
rollback;
