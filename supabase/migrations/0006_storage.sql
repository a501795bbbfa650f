-- The public uploads bucket and who may write where in it.
insert into storage.buckets (id, name, public, file_size_limit)
values ('uploads', 'uploads', true, 15728640)
on conflict (id) do update
  set public = excluded.public, file_size_limit = excluded.file_size_limit;

-- Anyone may read: the bucket is public and its URLs are shared as they are.
create policy uploads_read on storage.objects for select to anon, authenticated
  using (bucket_id = 'uploads');

-- avatars/<own id>/…, attachments/<channel of a community one is in>/…,
-- dm_attachments/<own conversation>/…, servers/<owned community>/…;
-- releases/… and everything else only through the service role.
create policy uploads_insert on storage.objects for insert to authenticated
  with check (bucket_id = 'uploads' and private.may_write_upload(name));

-- Upsert overwrites only one's own objects: other members can see every
-- attachment path, and must not be able to replace the file behind it.
-- (The service records the uploader in owner_id, older versions in owner.)
create policy uploads_update on storage.objects for update to authenticated
  using (bucket_id = 'uploads' and (select auth.uid()::text) in (owner_id, owner::text)
         and private.may_write_upload(name))
  with check (bucket_id = 'uploads' and (select auth.uid()::text) in (owner_id, owner::text)
              and private.may_write_upload(name));

-- The bucket's own settings (public, size limit) are no secret either.
create policy uploads_bucket_read on storage.buckets for select to anon, authenticated
  using (id = 'uploads');
