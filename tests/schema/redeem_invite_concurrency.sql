-- Two people redeem the last use of a code at the same moment: the second
-- waits for the first and is refused with the join form's message. The two
-- redemptions run on their own connections, so this file commits and cleans up
-- after itself.
create extension if not exists dblink;
select plan(3);

select dblink_connect(name, format('host=%s port=%s dbname=%s user=postgres',
  split_part(current_setting('unix_socket_directories'), ',', 1), current_setting('port'), current_database()))
from (values ('first'), ('second')) as c (name);

select dblink_exec('first', 'begin');
select * from dblink('first', $$select tests.act_as('pal')::text$$) as r (x text);
select * from dblink('first', $$select public.redeem_invite('ONEUSE0001')$$) as r (id uuid);

select dblink_exec('second', 'begin');
select * from dblink('second', $$select tests.act_as('stranger')::text$$) as r (x text);
select dblink_send_query('second', $$select public.redeem_invite('ONEUSE0001')$$);

-- let the second redemption reach the point where it waits for the first
do $$
begin
  for attempt in 1..1000 loop
    perform pg_stat_clear_snapshot();
    exit when exists (select 1 from pg_stat_activity
                      where wait_event_type = 'Lock' and query like '%redeem_invite%');
    perform pg_sleep(0.01);
  end loop;
end
$$;

select dblink_exec('first', 'commit');

select is_empty($$select * from dblink_get_result('second', false) as r (id uuid)$$,
                'the second redemption returns nothing');
select alike(dblink_error_message('second'), 'ERROR:  Convite inválido ou expirado.%', 'and is refused with the message');
-- the end of the asynchronous result frees the connection
select * from dblink_get_result('second', false) as r (id uuid);
select dblink_exec('second', 'rollback');

select is((select row(i.uses, (select count(*) from public.server_members m
                               where m.server_id = i.server_id and m.profile_id in (tests.id('pal'), tests.id('stranger'))))::text
           from public.invites i where i.code = 'ONEUSE0001'),
          '(1,1)', 'one use, one new member');

-- put the shared fixture back
delete from public.server_members where server_id = tests.id('hub') and profile_id = tests.id('pal');
update public.invites set uses = 0 where code = 'ONEUSE0001';
select dblink_disconnect('first');
select dblink_disconnect('second');
select * from finish();
