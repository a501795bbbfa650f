-- Test helpers: named fixture ids and running one statement as a user exactly
-- as the local backend does (role and JWT claims set for the transaction).
create schema tests;

create table tests.ids (
  name text primary key,
  id uuid not null default gen_random_uuid()
);

-- Unknown names fail loudly, so a typo in a case cannot pass by accident.
create function tests.id(_name text) returns uuid
language plpgsql stable
as $$
declare
  found_id uuid;
begin
  select id into strict found_id from tests.ids where name = _name;
  return found_id;
end
$$;

grant usage on schema tests to anon, authenticated;
grant select on tests.ids to anon, authenticated;
grant execute on function tests.id(text) to anon, authenticated;

-- Runs _sql as _actor ('postgres', 'anon' or a fixture user name), with
-- realtime.topic set to _topic, and undoes whatever it changed. Returns
-- 'rows:<n>' (rows returned or changed) or the SQLSTATE it failed with.
create function tests.try_as(_actor text, _sql text, _topic text default null) returns text
language plpgsql
as $$
declare
  affected bigint;
  outcome text;
begin
  begin
    if _actor = 'anon' then
      perform set_config('request.jwt.claims', '{"role":"anon"}', true);
      perform set_config('role', 'anon', true);
    elsif _actor <> 'postgres' then
      perform set_config('request.jwt.claims',
        json_build_object('sub', tests.id(_actor), 'role', 'authenticated')::text, true);
      perform set_config('role', 'authenticated', true);
    end if;
    perform set_config('realtime.topic', coalesce(_topic, ''), true);
    execute _sql;
    get diagnostics affected = row_count;
    outcome := 'rows:' || affected;
    raise exception using errcode = 'KVUND';
  exception
    when sqlstate 'KVUND' then return outcome;
    when others then return sqlstate;
  end;
end
$$;

-- Same, but returns the error message (or 'ok:<first column>' on success).
create function tests.message_as(_actor text, _sql text) returns text
language plpgsql
as $$
declare
  result text;
  outcome text;
begin
  begin
    perform set_config('request.jwt.claims',
      json_build_object('sub', tests.id(_actor), 'role', 'authenticated')::text, true);
    perform set_config('role', 'authenticated', true);
    execute _sql into result;
    outcome := 'ok:' || coalesce(result, 'null');
    raise exception using errcode = 'KVUND';
  exception
    when sqlstate 'KVUND' then return outcome;
    when others then return sqlerrm;
  end;
end
$$;

-- Impersonates _actor for the rest of the transaction.
create function tests.act_as(_actor text) returns void
language plpgsql
as $$
begin
  perform set_config('request.jwt.claims',
    json_build_object('sub', tests.id(_actor), 'role', 'authenticated')::text, true);
  perform set_config('role', 'authenticated', true);
end
$$;
