-- Local realtime service: row visibility of change events and channel
-- authorization, both evaluated as the subscriber by PostgreSQL itself.
create schema if not exists realtime_local;
revoke all on schema realtime_local from public;

-- The SELECT condition row-level security applies to `rel` for `role_name`,
-- as SQL over a row aliased with the table's own name.
create or replace function realtime_local.row_check_sql(rel regclass, role_name text)
returns text
language sql
stable
as $$
  with applicable as (
    select p.polpermissive, coalesce(pg_get_expr(p.polqual, p.polrelid), 'false') as qual
      from pg_policy p
     where p.polrelid = rel
       and p.polcmd in ('r', '*')
       and (0 = any (p.polroles)
            or exists (select 1 from unnest(p.polroles) as r(oid) where pg_has_role(role_name, r.oid, 'member')))
  )
  select case
    when coalesce((select rolbypassrls from pg_roles where rolname = role_name), false) then 'true'
    when not c.relrowsecurity then 'true'
    else '(' || coalesce((select string_agg('(' || qual || ')', ' or ') from applicable where polpermissive), 'false') || ')'
         || coalesce(' and ' || (select string_agg('(' || qual || ')', ' and ') from applicable where not polpermissive), '')
  end
  from pg_class c
  where c.oid = rel
$$;

-- For one committed change: the row (and the old row, when given) as the REST
-- interface renders rows, and for each subject ({role, claims}) whether that
-- subject may read the row. The policies run against the committed values, so
-- a row deleted or changed since is judged as it was committed.
create or replace function realtime_local.row_visibility(rel regclass, rec jsonb, old_rec jsonb, subjects jsonb)
returns jsonb
language plpgsql
as $$
declare
  alias text := (select relname from pg_class where oid = rel);
  source text := format('jsonb_populate_record(null::%s, $1) as %I', rel::text, alias);
  normalized jsonb;
  old_normalized jsonb;
  verdicts boolean[] := array_fill(false, array[jsonb_array_length(subjects)]);
  subject record;
  acting_as text;
  check_sql text;
  seen boolean;
begin
  execute format('select to_jsonb(%I) from %s', alias, source) into normalized using rec;
  if old_rec is not null then
    execute format('select to_jsonb(%I) from %s', alias, source) into old_normalized using old_rec;
  end if;
  -- Grouped by role: switching roles costs more than switching claims.
  for subject in
    select s.value ->> 'role' as role_name, s.value ->> 'claims' as claims, s.position
      from jsonb_array_elements(subjects) with ordinality as s(value, position)
     where s.value ->> 'role' in ('anon', 'authenticated', 'service_role')
     order by 1
  loop
    if acting_as is distinct from subject.role_name then
      reset role;
      check_sql := format('select exists (select 1 from %s where %s)', source, realtime_local.row_check_sql(rel, subject.role_name));
      execute format('set local role %I', subject.role_name);
      acting_as := subject.role_name;
    end if;
    begin
      perform set_config('request.jwt.claims', subject.claims, true);
      seen := false;
      if has_table_privilege(rel, 'SELECT') then
        execute check_sql into seen using rec;
      end if;
    exception when others then
      seen := false;
    end;
    verdicts[subject.position] := coalesce(seen, false);
  end loop;
  reset role;
  perform set_config('request.jwt.claims', '', true);
  return jsonb_build_object('row', normalized, 'old_row', old_normalized, 'visible', to_jsonb(verdicts));
end
$$;

-- What the policies on realtime.messages allow `role_name` on `topic`: read
-- (receive), and write for broadcast and for presence. Probe rows are written,
-- so the caller runs this in a transaction it rolls back.
create or replace function realtime_local.channel_access(topic text, role_name text, claims text)
returns jsonb
language plpgsql
as $$
declare
  can_read boolean := false;
  can_broadcast boolean := false;
  can_presence boolean := false;
begin
  if role_name not in ('anon', 'authenticated', 'service_role') then
    return jsonb_build_object('read', false, 'broadcast', false, 'presence', false);
  end if;
  perform set_config('realtime.topic', topic, true);
  insert into realtime.messages (topic, extension, event, private, payload)
  values (topic, 'broadcast', 'access-probe', true, '{}'), (topic, 'presence', 'access-probe', true, '{}');
  perform set_config('request.jwt.claims', claims, true);

  begin
    execute format('set local role %I', role_name);
    select exists (select 1 from realtime.messages m where m.topic = channel_access.topic and m.event = 'access-probe') into can_read;
    reset role;
  exception when others then
    can_read := false;
  end;
  begin
    execute format('set local role %I', role_name);
    insert into realtime.messages (topic, extension, event, private, payload) values (topic, 'broadcast', 'access-probe', true, '{}');
    reset role;
    can_broadcast := true;
  exception when others then
    can_broadcast := false;
  end;
  begin
    execute format('set local role %I', role_name);
    insert into realtime.messages (topic, extension, event, private, payload) values (topic, 'presence', 'access-probe', true, '{}');
    reset role;
    can_presence := true;
  exception when others then
    can_presence := false;
  end;
  return jsonb_build_object('read', can_read, 'broadcast', can_broadcast, 'presence', can_presence);
end
$$;

revoke all on all functions in schema realtime_local from public;
