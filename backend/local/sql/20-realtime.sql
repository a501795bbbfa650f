-- Local realtime service: row visibility of change events and channel
-- authorization, both evaluated as the subscriber by PostgreSQL itself.
create schema if not exists realtime_local;
revoke all on schema realtime_local from public;

-- The condition row-level security applies to `rel` for `role_name`, as SQL
-- over a row aliased with the table's own name: the USING condition of SELECT
-- policies, or with `for_insert` the WITH CHECK condition of INSERT policies.
create or replace function realtime_local.row_check_sql(rel regclass, role_name text, for_insert boolean default false)
returns text
language sql
stable
as $$
  with applicable as (
    select p.polpermissive,
           coalesce(pg_get_expr(case when for_insert then coalesce(p.polwithcheck, p.polqual) else p.polqual end, p.polrelid), 'false') as qual
      from pg_policy p
     where p.polrelid = rel
       and p.polcmd in (case when for_insert then 'a' else 'r' end, '*')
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
-- a row deleted or changed since is judged as it was committed. Also the
-- tables the checks read ("schema.table"), which the change feed needs to
-- reuse these verdicts; null when something read is not in the change stream
-- (an unlogged table), reads are not counted or a check failed.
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
  reads jsonb;
  failed boolean := false;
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
      failed := true;
    end;
    verdicts[subject.position] := coalesce(seen, false);
  end loop;
  reset role;
  perform set_config('request.jwt.claims', '', true);
  -- This statement is its own transaction: the counters hold exactly what the checks scanned.
  if not failed and current_setting('track_counts') = 'on'
     and not exists (select 1 from pg_stat_xact_user_tables s join pg_class c on c.oid = s.relid
                      where s.seq_scan + coalesce(s.idx_scan, 0) > 0 and c.relpersistence <> 'p') then
    select coalesce(jsonb_agg(s.schemaname || '.' || s.relname), '[]') into reads
      from pg_stat_xact_user_tables s
     where s.seq_scan + coalesce(s.idx_scan, 0) > 0;
  end if;
  return jsonb_build_object('row', normalized, 'old_row', old_normalized, 'visible', to_jsonb(verdicts), 'reads', reads);
end
$$;

-- What the policies on realtime.messages allow `role_name` on `topic`: read
-- (receive), and write for broadcast and for presence. The policies are
-- evaluated against the message rows such a channel would carry, as the user,
-- while realtime.topic() names the channel; nothing is written.
create or replace function realtime_local.channel_access(topic text, role_name text, claims text)
returns jsonb
language plpgsql
as $$
declare
  message text := 'jsonb_populate_record(null::realtime.messages, jsonb_build_object(''topic'', $1, ''extension'', $2, ''private'', true)) as messages';
  read_sql text;
  write_sql text;
  can_read boolean := false;
  can_broadcast boolean := false;
  can_presence boolean := false;
begin
  if role_name not in ('anon', 'authenticated', 'service_role') then
    return jsonb_build_object('read', false, 'broadcast', false, 'presence', false);
  end if;
  read_sql := format('select exists (select 1 from %s where %s)', message, realtime_local.row_check_sql('realtime.messages', role_name));
  write_sql := format('select exists (select 1 from %s where %s)', message, realtime_local.row_check_sql('realtime.messages', role_name, true));
  perform set_config('realtime.topic', topic, true);
  perform set_config('request.jwt.claims', claims, true);
  execute format('set local role %I', role_name);
  begin
    if has_table_privilege('realtime.messages', 'SELECT') then
      execute read_sql into can_read using topic, 'broadcast';
      if not can_read then
        execute read_sql into can_read using topic, 'presence';
      end if;
    end if;
    if has_table_privilege('realtime.messages', 'INSERT') then
      execute write_sql into can_broadcast using topic, 'broadcast';
      execute write_sql into can_presence using topic, 'presence';
    end if;
  exception when others then
    can_read := false;
    can_broadcast := false;
    can_presence := false;
  end;
  reset role;
  return jsonb_build_object('read', coalesce(can_read, false), 'broadcast', coalesce(can_broadcast, false), 'presence', coalesce(can_presence, false));
end
$$;

revoke all on all functions in schema realtime_local from public;
