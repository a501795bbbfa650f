-- What lets the change feed remember a subscriber's verdict on a table and
-- reuse it for later rows, instead of running the policies once per subscriber
-- per change. A verdict is reused only for rows that agree on every column the
-- policies read, and only until a committed change touches a table the
-- policies read (the feed sees every such change in commit order) or the
-- schema changes.

-- Bumped by every DDL command: the feed sees the write in the change stream,
-- in order, and forgets every verdict.
create table if not exists realtime_local.schema_generation (
  id boolean primary key default true check (id),
  generation bigint not null default 0
);
insert into realtime_local.schema_generation default values on conflict do nothing;

create or replace function realtime_local.note_schema_change()
returns event_trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  update realtime_local.schema_generation set generation = generation + 1;
end
$$;

drop event trigger if exists realtime_local_schema_changed;
create event trigger realtime_local_schema_changed on ddl_command_end
  execute function realtime_local.note_schema_change();

-- The columns of `rel` that its read policies look at, or null when a verdict
-- on it must not be reused: a policy reads the whole row, or asks the clock or
-- chance (directly or one function deep), so equal inputs may not give equal
-- answers.
create or replace function realtime_local.verdict_key_columns(rel regclass)
returns text[]
language sql
stable
as $$
  with policies as (
    select p.oid, p.polrelid, coalesce(pg_get_expr(p.polqual, p.polrelid), '') as qual
      from pg_policy p
     where p.polrelid = rel and p.polcmd in ('r', '*')
  ),
  functions as (
    select f.oid, f.provolatile, f.prosrc
      from policies p
      join pg_depend d on d.classid = 'pg_policy'::regclass and d.objid = p.oid and d.refclassid = 'pg_proc'::regclass
      join pg_proc f on f.oid = d.refobjid
  ),
  unsafe as (
    select 1 from policies
     where qual ~* ('\m' || (select relname from pg_class where oid = rel) || '\M(?!\s*\.\s*["a-z_])')
    union all
    select 1 from functions where provolatile = 'v'
    union all
    select 1 from (select qual as text from policies union all select prosrc from functions) t
     where t.text ~* '\m(now|clock_timestamp|statement_timestamp|transaction_timestamp|timeofday|random|current_timestamp|current_date|current_time|localtime|localtimestamp|nextval|currval|txid_current|pg_current_xact_id)\M'
  )
  select case when exists (select 1 from unsafe) then null
    else coalesce((
      select array_agg(distinct a.attname::text order by a.attname::text)
        from policies p
        join pg_depend d on d.classid = 'pg_policy'::regclass and d.objid = p.oid
                        and d.refclassid = 'pg_class'::regclass and d.refobjid = rel and d.refobjsubid > 0
        join pg_attribute a on a.attrelid = rel and a.attnum = d.refobjsubid
    ), '{}')
  end
$$;

-- Whether a snapshot taken now sees transaction `xid` (32 bits, as the change
-- stream names it), waiting up to two seconds. The stream can hand out a
-- commit a moment before the committing session makes it visible to others,
-- and a check run in that moment would judge the row by the state before it.
create or replace function realtime_local.await_visible(xid bigint)
returns boolean
language plpgsql
as $$
declare
  deadline timestamptz := clock_timestamp() + interval '2 seconds';
  snap pg_snapshot;
begin
  loop
    snap := pg_current_snapshot();
    if ((pg_snapshot_xmax(snap)::text::bigint - xid) & 4294967295) between 1 and 2147483647
       and not exists (select 1 from pg_snapshot_xip(snap) running where (running::text::bigint & 4294967295) = xid) then
      return true;
    end if;
    if clock_timestamp() > deadline then
      return false;
    end if;
    perform pg_sleep(0.001);
  end loop;
end
$$;

revoke all on all functions in schema realtime_local from public;
