-- Who may write where in the uploads bucket; anyone may read it.
begin;

create temp table cases (label text, actor text, statement text, expected text) on commit drop;

create function pg_temp.put(_name text) returns text language sql as $$
  select format('insert into storage.objects (bucket_id, name, owner) values (%L, %L, auth.uid())', 'uploads', _name)
$$;

insert into cases values
('own avatar', 'member', pg_temp.put('avatars/' || tests.id('member') || '/a1-foto.png'), 'rows:1'),
('someone else''s avatar folder', 'member', pg_temp.put('avatars/' || tests.id('owner') || '/a1-foto.png'), '42501'),
('attachment in a channel of one''s community', 'member', pg_temp.put('attachments/' || tests.id('hub_text') || '/a1-x.pdf'), 'rows:1'),
('attachment in a channel of another community', 'stranger', pg_temp.put('attachments/' || tests.id('hub_text') || '/a1-x.pdf'), '42501'),
('attachment under a community id, not a channel', 'member', pg_temp.put('attachments/' || tests.id('hub') || '/a1-x.pdf'), '42501'),
('direct attachment in one''s conversation', 'owner', pg_temp.put('dm_attachments/' || tests.id('dm_owner_member') || '/a1-x.pdf'), 'rows:1'),
('direct attachment in another pair''s conversation', 'moderator', pg_temp.put('dm_attachments/' || tests.id('dm_owner_member') || '/a1-x.pdf'), '42501'),
('icon of one''s own community', 'owner', pg_temp.put('servers/' || tests.id('hub') || '/a1-icon.png'), 'rows:1'),
('icon of a community one only moderates', 'moderator', pg_temp.put('servers/' || tests.id('hub') || '/a1-icon.png'), '42501'),
('release files', 'owner', pg_temp.put('releases/latest.json'), '42501'),
('release files under an id', 'owner', pg_temp.put('releases/' || tests.id('owner') || '/latest.json'), '42501'),
('unknown top folder', 'member', pg_temp.put('other/' || tests.id('member') || '/x'), '42501'),
('file straight in an area', 'member', pg_temp.put('avatars/x.png'), '42501'),
('climbing out of one''s folder', 'member', pg_temp.put('avatars/' || tests.id('member') || '/../' || tests.id('owner') || '/x.png'), '42501'),
('empty segment', 'member', pg_temp.put('avatars/' || tests.id('member') || '//x.png'), '42501'),
('folder id not a uuid', 'member', pg_temp.put('avatars/me/x.png'), '42501'),
('another bucket', 'member', format('insert into storage.objects (bucket_id, name, owner) values (%L, %L, auth.uid())', 'private', 'avatars/' || tests.id('member') || '/x'), '42501'),
('anon uploads nothing', 'anon', pg_temp.put('avatars/' || tests.id('member') || '/x.png'), '42501'),
('anon reads the bucket', 'anon', $$select * from storage.objects where bucket_id = 'uploads'$$, 'rows:2'),
('anon reads the bucket settings', 'anon', $$select file_size_limit from storage.buckets$$, 'rows:1'),
('upsert over one''s own object', 'member', $$update storage.objects set metadata = '{"size":1}' where name like 'attachments/%'$$, 'rows:1'),
('upsert over one''s own object, owner_id form', 'member', $$update storage.objects set metadata = '{"size":1}' where name like 'avatars/%'$$, 'rows:1'),
('upsert over another member''s object', 'owner', $$update storage.objects set metadata = '{"size":1}' where name like 'attachments/%'$$, 'rows:0'),
('moving one''s object into another''s folder', 'member', format($$update storage.objects set name = %L where name like 'attachments/%%'$$, 'avatars/' || tests.id('owner') || '/x.png'), '42501'),
('nobody deletes an object', 'member', $$delete from storage.objects$$, 'rows:0');

select plan((select count(*)::int from cases) + 1);

select is(tests.try_as(actor, statement), expected, label) from cases order by label;

select is((select row(public, file_size_limit)::text from storage.buckets where id = 'uploads'),
          '(t,15728640)', 'uploads is public with a 15 MiB limit');

select * from finish();
rollback;
