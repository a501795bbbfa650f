-- The membership questions again, as PL/pgSQL. A SQL function that runs as
-- its owner is never inlined, so its body was parsed and planned again in
-- every statement that asked; PL/pgSQL keeps each plan for the session.
-- Answers are unchanged.

create or replace function private.my_server_ids() returns setof uuid
language plpgsql stable security definer
set search_path = ''
as $$
begin
  return query select m.server_id from public.server_members m where m.profile_id = auth.uid();
end
$$;

create or replace function private.my_channel_ids() returns setof uuid
language plpgsql stable security definer
set search_path = ''
as $$
begin
  return query
    select c.id
    from public.server_members m
    join public.channels c on c.server_id = m.server_id
    where m.profile_id = auth.uid();
end
$$;

create or replace function private.my_dm_channel_ids() returns setof uuid
language plpgsql stable security definer
set search_path = ''
as $$
begin
  return query
    select d.id from public.dm_channels d where d.user_a = auth.uid()
    union all
    select d.id from public.dm_channels d where d.user_b = auth.uid();
end
$$;

create or replace function private.is_member(_server_id uuid) returns boolean
language plpgsql stable security definer
set search_path = ''
as $$
begin
  return exists (
    select 1 from public.server_members m
    where m.server_id = _server_id and m.profile_id = auth.uid()
  );
end
$$;

create or replace function private.is_owner(_server_id uuid) returns boolean
language plpgsql stable security definer
set search_path = ''
as $$
begin
  return exists (
    select 1 from public.servers s
    where s.id = _server_id and s.owner_id = auth.uid()
  );
end
$$;

create or replace function private.is_channel_member(_channel_id uuid) returns boolean
language plpgsql stable security definer
set search_path = ''
as $$
begin
  return exists (
    select 1
    from public.channels c
    join public.server_members m on m.server_id = c.server_id
    where c.id = _channel_id and m.profile_id = auth.uid()
  );
end
$$;

-- owner, "moderador" or "admin" of the channel's community
create or replace function private.can_moderate_channel(_channel_id uuid) returns boolean
language plpgsql stable security definer
set search_path = ''
as $$
begin
  return exists (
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
  );
end
$$;

create or replace function private.can_read_message(_message_id uuid) returns boolean
language plpgsql stable security definer
set search_path = ''
as $$
begin
  return exists (
    select 1
    from public.messages msg
    join public.channels c on c.id = msg.channel_id
    join public.server_members m on m.server_id = c.server_id
    where msg.id = _message_id and m.profile_id = auth.uid()
  );
end
$$;

create or replace function private.is_dm_participant(_dm_channel_id uuid) returns boolean
language plpgsql stable security definer
set search_path = ''
as $$
begin
  return exists (
    select 1 from public.dm_channels d
    where d.id = _dm_channel_id and auth.uid() in (d.user_a, d.user_b)
  );
end
$$;

create or replace function private.are_friends(_one uuid, _other uuid) returns boolean
language plpgsql stable security definer
set search_path = ''
as $$
begin
  return exists (
    select 1 from public.friendships f
    where f.status = 'accepted'
      and least(f.requester_id, f.addressee_id) = least(_one, _other)
      and greatest(f.requester_id, f.addressee_id) = greatest(_one, _other)
  );
end
$$;
