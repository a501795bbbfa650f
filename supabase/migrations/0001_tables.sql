-- The twelve tables of the project, their keys, value rules and the indexes
-- behind every filter and order the pages use.

-- Helpers that must not be reachable over the REST interface live here.
create schema if not exists private;
grant usage on schema private to authenticated, service_role;

-- The pages trim with String.prototype.trim, so "trimmed" means no leading or
-- trailing character of that whitespace set.
create or replace function private.is_trimmed_text(value text) returns boolean
language sql immutable parallel safe
set search_path = ''
as $$
  select value <> ''
     and value = pg_catalog.btrim(value, E' \t\n\u000b\f\r\u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000\ufeff')
$$;

create or replace function private.is_hex_color(value text) returns boolean
language sql immutable parallel safe
set search_path = ''
as $$
  select value ~ '^#[0-9A-Fa-f]{6}$'
$$;

-- Invite codes: 10 characters of [A-Za-z0-9] (about 59 bits), taken from the
-- random bytes of fresh UUIDs without modulo bias.
create or replace function private.new_invite_code() returns text
language plpgsql volatile
set search_path = ''
as $$
declare
  alphabet constant text := 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
  code text := '';
  random_bytes bytea;
  pick int;
  i int;
begin
  while pg_catalog.length(code) < 10 loop
    random_bytes := pg_catalog.uuid_send(pg_catalog.gen_random_uuid());
    -- bytes 6 and 8 carry the UUID version and variant bits
    foreach i in array array[0, 1, 2, 3, 4, 5, 7, 9, 10, 11, 12, 13, 14, 15] loop
      pick := pg_catalog.get_byte(random_bytes, i) & 63;
      if pick < 62 and pg_catalog.length(code) < 10 then
        code := code || pg_catalog.substr(alphabet, pick + 1, 1);
      end if;
    end loop;
  end loop;
  return code;
end
$$;

grant execute on function private.is_trimmed_text(text), private.is_hex_color(text), private.new_invite_code()
  to anon, authenticated, service_role;

create table public.profiles (
  id uuid primary key references auth.users (id) on delete cascade,
  username text not null unique check (pg_catalog.btrim(username) <> ''),
  avatar_url text,
  status_text text check (status_text <> '' and pg_catalog.char_length(status_text) <= 80)
);

-- The profile bootstrap creates a user's row with a derived name (sign-up name
-- or e-mail local part), which another user may already hold. Refusing it
-- would leave the account without a profile for good, so a new row takes the
-- first free "<name> <n>" instead. Renaming an existing row stays refused.
create or replace function private.free_username_on_insert() returns trigger
language plpgsql
security definer
set search_path = ''
as $$
declare
  wanted text := new.username;
  suffix int := 1;
begin
  while exists (select 1 from public.profiles p where p.username = new.username and p.id <> new.id) loop
    suffix := suffix + 1;
    new.username := wanted || ' ' || suffix;
  end loop;
  return new;
end
$$;

create trigger profiles_free_username
  before insert on public.profiles
  for each row execute function private.free_username_on_insert();

create table public.servers (
  id uuid primary key default gen_random_uuid(),
  name text not null check (private.is_trimmed_text(name)),
  color text check (private.is_hex_color(color)),
  owner_id uuid not null references public.profiles (id),
  icon_url text,
  join_sound_url text,
  created_at timestamptz not null default now()
);

create index servers_owner_id_idx on public.servers (owner_id);

create table public.server_members (
  server_id uuid not null references public.servers (id) on delete cascade,
  profile_id uuid not null references public.profiles (id) on delete cascade,
  role text not null default 'membro' check (role in ('membro', 'moderador', 'admin')),
  created_at timestamptz not null default now(),
  primary key (server_id, profile_id)
);

create index server_members_profile_id_idx on public.server_members (profile_id);

create table public.channels (
  id uuid primary key default gen_random_uuid(),
  server_id uuid not null references public.servers (id) on delete cascade,
  name text not null check (private.is_trimmed_text(name)),
  kind text not null default 'text' check (kind in ('text', 'voice')),
  created_at timestamptz not null default now()
);

create index channels_server_id_created_at_idx on public.channels (server_id, created_at);

create table public.messages (
  id uuid primary key default gen_random_uuid(),
  channel_id uuid not null references public.channels (id) on delete cascade,
  author_id uuid not null references public.profiles (id) on delete cascade,
  content text not null default '',
  created_at timestamptz not null default now(),
  edited_at timestamptz,
  attachment_url text,
  attachment_name text,
  attachment_type text,
  constraint messages_content_check
    check (private.is_trimmed_text(content) or (content = '' and attachment_url is not null))
);

create index messages_channel_id_created_at_idx on public.messages (channel_id, created_at desc);
create index messages_author_id_idx on public.messages (author_id);

create table public.message_reactions (
  message_id uuid not null references public.messages (id) on delete cascade,
  profile_id uuid not null references public.profiles (id) on delete cascade,
  -- one emoji; sequences joined by zero-width joiners run to about ten code points
  emoji text not null check (emoji <> '' and pg_catalog.char_length(emoji) <= 32 and emoji !~ '\s'),
  created_at timestamptz not null default now(),
  primary key (message_id, profile_id, emoji)
);

create index message_reactions_profile_id_idx on public.message_reactions (profile_id);

create table public.dm_channels (
  id uuid primary key default gen_random_uuid(),
  -- uuid order is the order of the lower-case text form the pages compare
  user_a uuid not null references public.profiles (id) on delete cascade,
  user_b uuid not null references public.profiles (id) on delete cascade,
  created_at timestamptz not null default now(),
  constraint dm_channels_pair_order check (user_a < user_b),
  constraint dm_channels_pair_key unique (user_a, user_b)
);

create index dm_channels_user_b_idx on public.dm_channels (user_b);

create table public.dm_messages (
  id uuid primary key default gen_random_uuid(),
  dm_channel_id uuid not null references public.dm_channels (id) on delete cascade,
  author_id uuid not null references public.profiles (id) on delete cascade,
  content text not null default '',
  created_at timestamptz not null default now(),
  edited_at timestamptz,
  attachment_url text,
  attachment_name text,
  attachment_type text,
  constraint dm_messages_content_check
    check (private.is_trimmed_text(content) or (content = '' and attachment_url is not null))
);

create index dm_messages_dm_channel_id_created_at_idx on public.dm_messages (dm_channel_id, created_at desc);
create index dm_messages_author_id_idx on public.dm_messages (author_id);

create table public.friendships (
  requester_id uuid not null references public.profiles (id) on delete cascade,
  addressee_id uuid not null references public.profiles (id) on delete cascade,
  status text not null default 'pending' check (status in ('pending', 'accepted')),
  created_at timestamptz not null default now(),
  primary key (requester_id, addressee_id),
  constraint friendships_not_self check (requester_id <> addressee_id)
);

-- one row per pair of users, whichever of them asked
create unique index friendships_pair_key
  on public.friendships (least(requester_id, addressee_id), greatest(requester_id, addressee_id));
create index friendships_addressee_id_idx on public.friendships (addressee_id);

create table public.tags (
  id uuid primary key default gen_random_uuid(),
  server_id uuid not null references public.servers (id) on delete cascade,
  name text not null check (private.is_trimmed_text(name)),
  color text check (private.is_hex_color(color)),
  created_at timestamptz not null default now()
);

create index tags_server_id_created_at_idx on public.tags (server_id, created_at);

create table public.member_tags (
  tag_id uuid not null references public.tags (id) on delete cascade,
  profile_id uuid not null references public.profiles (id) on delete cascade,
  server_id uuid not null,
  created_at timestamptz not null default now(),
  primary key (tag_id, profile_id),
  -- a tag belongs to a current member; leaving or removal takes the member's tags along
  constraint member_tags_member_fkey foreign key (server_id, profile_id)
    references public.server_members (server_id, profile_id) on delete cascade
);

-- serves both the community filter and the membership foreign key
create index member_tags_member_idx on public.member_tags (server_id, profile_id);

-- server_id is stored for filtering; it must be the tag's own community. A
-- second foreign key to tags would make the tags embed ambiguous, so a
-- trigger checks it.
create or replace function private.check_member_tag_server() returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  if not exists (select 1 from public.tags t where t.id = new.tag_id and t.server_id = new.server_id) then
    raise exception 'member tag server does not match its tag'
      using errcode = 'check_violation',
            detail = 'server_id must equal the server_id of the tag.';
  end if;
  return new;
end
$$;

create trigger member_tags_server_matches_tag
  before insert or update on public.member_tags
  for each row execute function private.check_member_tag_server();

create table public.invites (
  code text primary key default private.new_invite_code() check (code ~ '^[A-Za-z0-9_-]{6,64}$'),
  server_id uuid not null references public.servers (id) on delete cascade,
  created_by uuid not null references public.profiles (id) on delete cascade,
  expires_at timestamptz not null default now() + interval '7 days',
  revoked boolean not null default false,
  uses integer not null default 0 check (uses >= 0),
  max_uses integer check (max_uses > 0),
  created_at timestamptz not null default now(),
  constraint invites_uses_within_max check (max_uses is null or uses <= max_uses)
);

create index invites_server_id_created_at_idx on public.invites (server_id, created_at desc);
