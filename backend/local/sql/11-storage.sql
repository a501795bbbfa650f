-- Object bytes of the local storage service, written in the same transaction as
-- the storage.objects row whose policies admitted them.
create table if not exists kivoro_local.object_data (
  bucket_id text not null,
  name text not null,
  content bytea not null,
  primary key (bucket_id, name)
);
revoke all on kivoro_local.object_data from public;
