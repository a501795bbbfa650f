-- Friend request limits: requests already sent (the log, filled directly) decide
-- whether the next one to 'pal' is accepted; withdrawn requests still count.
begin;

create temp table cases (label text, to_pal int, to_pal_age interval, to_others int, expected text) on commit drop;
insert into cases values
('a first request', 0, '1 minute', 0, 'rows:1'),
('a third request to the same person in a day', 2, '1 minute', 0, 'rows:1'),
('a fourth request to the same person in a day', 3, '1 minute', 0, 'P0001'),
('requests to the same person over a day ago are forgotten', 3, '25 hours', 0, 'rows:1'),
('the thirtieth request in an hour', 0, '1 minute', 29, 'rows:1'),
('the thirty-first request in an hour', 0, '1 minute', 30, 'P0001'),
('the hourly limit counts every addressee', 2, '1 minute', 28, 'P0001');

create function pg_temp.try_with_log(_to_pal int, _age interval, _to_others int) returns text
language plpgsql as $body$
begin
  delete from private.friend_requests_sent;
  insert into private.friend_requests_sent (requester_id, addressee_id, sent_at)
  select tests.id('stranger'), tests.id('pal'), now() - _age from generate_series(1, _to_pal);
  insert into private.friend_requests_sent (requester_id, addressee_id, sent_at)
  select tests.id('stranger'), gen_random_uuid(), now() - interval '1 minute' from generate_series(1, _to_others);
  return tests.try_as('stranger', $$insert into public.friendships (requester_id, addressee_id) values (tests.id('stranger'), tests.id('pal'))$$);
end
$body$;

select plan((select count(*)::int from cases) + 1);

select is(pg_temp.try_with_log(to_pal, to_pal_age, to_others), expected, label) from cases;

-- A request that was withdrawn at once still counts.
delete from private.friend_requests_sent;
set local role authenticated;
select set_config('request.jwt.claims', json_build_object('sub', tests.id('stranger'), 'role', 'authenticated')::text, true);
insert into public.friendships (requester_id, addressee_id) values (tests.id('stranger'), tests.id('pal'));
delete from public.friendships where requester_id = tests.id('stranger') and addressee_id = tests.id('pal');
reset role;
select is((select count(*)::int from private.friend_requests_sent), 1, 'a withdrawn request stays in the log');

select * from finish();
rollback;
