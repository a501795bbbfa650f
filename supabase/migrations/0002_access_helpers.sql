-- Membership questions the access policies ask. They run as their owner so a
-- policy on one table can look at another without recursing through that
-- table's own policies; each answers only for the calling user.

-- Set-returning forms for read policies: evaluated once per statement and
-- hashed, instead of one function call per candidate row.
create or replace function private.my_server_ids() returns setof uuid
language sql stable security definer
set search_path = ''
as $$
  select m.server_id from public.server_members m where m.profile_id = auth.uid()
$$;

create or replace function private.my_channel_ids() returns setof uuid
language sql stable security definer
set search_path = ''
as $$
  select c.id
  from public.server_members m
  join public.channels c on c.server_id = m.server_id
  where m.profile_id = auth.uid()
$$;

create or replace function private.my_dm_channel_ids() returns setof uuid
language sql stable security definer
set search_path = ''
as $$
  select d.id from public.dm_channels d where d.user_a = auth.uid()
  union all
  select d.id from public.dm_channels d where d.user_b = auth.uid()
$$;

create or replace function private.is_member(_server_id uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1 from public.server_members m
    where m.server_id = _server_id and m.profile_id = auth.uid()
  )
$$;

create or replace function private.is_owner(_server_id uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1 from public.servers s
    where s.id = _server_id and s.owner_id = auth.uid()
  )
$$;

create or replace function private.is_channel_member(_channel_id uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1
    from public.channels c
    join public.server_members m on m.server_id = c.server_id
    where c.id = _channel_id and m.profile_id = auth.uid()
  )
$$;

-- owner, "moderador" or "admin" of the channel's community
create or replace function private.can_moderate_channel(_channel_id uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1
    from public.channels c
    join public.servers s on s.id = c.server_id
    where c.id = _channel_id
      and (
        s.owner_id = auth.uid()
        or exists (
          select 1 from public.server_members m
          where m.server_id = c.server_id
            and m.profile_id = auth.uid()
            and m.role in ('moderador', 'admin')
        )
      )
  )
$$;

create or replace function private.can_read_message(_message_id uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1
    from public.messages msg
    join public.channels c on c.id = msg.channel_id
    join public.server_members m on m.server_id = c.server_id
    where msg.id = _message_id and m.profile_id = auth.uid()
  )
$$;

create or replace function private.is_dm_participant(_dm_channel_id uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1 from public.dm_channels d
    where d.id = _dm_channel_id and auth.uid() in (d.user_a, d.user_b)
  )
$$;

create or replace function private.are_friends(_one uuid, _other uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1 from public.friendships f
    where f.status = 'accepted'
      and least(f.requester_id, f.addressee_id) = least(_one, _other)
      and greatest(f.requester_id, f.addressee_id) = greatest(_one, _other)
  )
$$;

-- Objects of the uploads bucket: "<area>/<id>/<file>", and no segment that is
-- empty, "." or ".." (names must not leave their folder).
create or replace function private.may_write_upload(_name text) returns boolean
language plpgsql stable security definer
set search_path = ''
as $$
declare
  parts text[] := pg_catalog.string_to_array(_name, '/');
  target uuid;
begin
  if auth.uid() is null or pg_catalog.array_length(parts, 1) < 3
     or exists (select 1 from pg_catalog.unnest(parts) p where p in ('', '.', '..')) then
    return false;
  end if;
  if parts[2] !~ '^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$' then
    return false;
  end if;
  target := parts[2]::uuid;
  return case parts[1]
    when 'avatars' then target = auth.uid()
    when 'attachments' then private.is_channel_member(target)
    when 'dm_attachments' then private.is_dm_participant(target)
    when 'servers' then private.is_owner(target)
    else false
  end;
end
$$;

-- Realtime channel names: "<word>:<id>" or one of the two fixed names.
create or replace function private.may_use_topic(_topic text) returns boolean
language plpgsql stable security definer
set search_path = ''
as $$
declare
  word text := pg_catalog.split_part(_topic, ':', 1);
  id_text text := pg_catalog.substr(_topic, pg_catalog.length(word) + 2);
  target uuid;
begin
  if auth.uid() is null or _topic is null then
    return false;
  end if;
  if _topic in ('presence:global', 'friendships-changes') then
    return true;
  end if;
  if id_text !~ '^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$' then
    return false;
  end if;
  target := id_text::uuid;
  return case word
    when 'members' then private.is_member(target)
    when 'unread' then private.is_member(target)
    when 'messages' then private.is_channel_member(target)
    when 'voice' then private.is_channel_member(target)
    when 'dm' then private.is_dm_participant(target)
    else false
  end;
end
$$;

revoke all on all functions in schema private from public;
grant execute on all functions in schema private to authenticated, service_role;
grant execute on function private.is_trimmed_text(text), private.is_hex_color(text), private.new_invite_code()
  to anon;
