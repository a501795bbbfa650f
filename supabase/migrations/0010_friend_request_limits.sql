-- Friend requests are limited per requester: each one reaches its addressee
-- live, and withdrawing it deletes the row, so the limits count requests sent
-- in a log of their own rather than rows that exist.
create table private.friend_requests_sent (
  requester_id uuid not null,
  addressee_id uuid not null,
  sent_at timestamptz not null default now()
);
create index friend_requests_sent_requester_idx on private.friend_requests_sent (requester_id, sent_at);
revoke all on private.friend_requests_sent from public;

create or replace function private.limit_friend_requests() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  -- enough to add a room's worth of people after meeting them, not to flood
  per_hour constant int := 30;
  -- a request declined or withdrawn may be asked again, but not on a loop
  to_same_per_day constant int := 3;
begin
  -- two requests of one user at once count one after the other
  perform pg_catalog.pg_advisory_xact_lock(pg_catalog.hashtext('kivoro.friend_requests'), pg_catalog.hashtext(new.requester_id::text));
  delete from private.friend_requests_sent
   where requester_id = new.requester_id and sent_at < pg_catalog.now() - interval '1 day';
  if (select count(*) from private.friend_requests_sent
       where requester_id = new.requester_id and sent_at > pg_catalog.now() - interval '1 hour') >= per_hour then
    raise exception 'friend request limit reached: at most % requests an hour', per_hour using errcode = 'P0001';
  end if;
  if (select count(*) from private.friend_requests_sent
       where requester_id = new.requester_id and addressee_id = new.addressee_id) >= to_same_per_day then
    raise exception 'friend request limit reached: at most % requests a day to the same person', to_same_per_day using errcode = 'P0001';
  end if;
  insert into private.friend_requests_sent (requester_id, addressee_id) values (new.requester_id, new.addressee_id);
  return new;
end
$$;
revoke all on function private.limit_friend_requests() from public;

create trigger friendships_limit_requests before insert on public.friendships
  for each row execute function private.limit_friend_requests();
