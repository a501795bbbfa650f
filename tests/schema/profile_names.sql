-- A first profile whose derived name is taken still gets created, under the
-- first free "<name> <n>"; an existing profile keeps its name.
begin;
select plan(4);

create function pg_temp.bootstrap(_actor text, _name text) returns void language plpgsql as $$
begin
  perform tests.act_as(_actor);
  insert into public.profiles (id, username) values (tests.id(_actor), _name)
    on conflict (id) do update set id = excluded.id, username = excluded.username;
  reset role;
end
$$;

select pg_temp.bootstrap('member', 'member');
select is((select username from public.profiles where id = tests.id('member')), 'member',
          'the bootstrap of an existing profile keeps its name');

select pg_temp.bootstrap('newbie', 'member');
select is((select username from public.profiles where id = tests.id('newbie')), 'member 2',
          'a new profile with a taken name gets the first free number');

insert into auth.users (id, email) values ('70000000-0000-4000-8000-000000000000', 'late@example.test');
insert into tests.ids (name, id) values ('late', '70000000-0000-4000-8000-000000000000');
select pg_temp.bootstrap('late', 'member');
select is((select username from public.profiles where id = tests.id('late')), 'member 3',
          'numbers count on past those taken');

select is(tests.try_as('newbie', $$update public.profiles set username = 'owner' where id = tests.id('newbie')$$),
          '23505', 'renaming to a taken name is still refused');

select * from finish();
rollback;
