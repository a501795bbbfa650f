-- Private state of the local auth service: sessions, refresh tokens (hashes only)
-- and one-time codes (hashes only). Nothing here is reachable by the API roles.

create schema if not exists kivoro_auth;
revoke all on schema kivoro_auth from public;

alter table auth.users add column if not exists email_confirmed_at timestamptz;
alter table auth.users add column if not exists raw_app_meta_data jsonb not null
  default '{"provider": "email", "providers": ["email"]}'::jsonb;

create table if not exists kivoro_auth.sessions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  revoked_at timestamptz
);
create index if not exists sessions_user_id_idx on kivoro_auth.sessions (user_id);

-- A refresh token is used once: using it records rotated_at and issues a child.
create table if not exists kivoro_auth.refresh_tokens (
  token_hash text primary key,
  session_id uuid not null references kivoro_auth.sessions (id) on delete cascade,
  created_at timestamptz not null default now(),
  rotated_at timestamptz
);
create index if not exists refresh_tokens_session_id_idx on kivoro_auth.refresh_tokens (session_id);

-- At most one live code per address; sent_at drives the resend limit.
create table if not exists kivoro_auth.one_time_codes (
  email text primary key,
  code_hash text not null,
  sent_at timestamptz not null default now(),
  expires_at timestamptz not null,
  failed_attempts integer not null default 0
);
