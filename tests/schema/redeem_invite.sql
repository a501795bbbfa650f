-- Joining a community by invite code.
begin;
select plan(15);

-- every refusal shows the join form one and the same message
select is(tests.message_as('stranger', format('select public.redeem_invite(%L)', code)),
          'Convite inválido ou expirado.', 'refused: ' || why)
from (values ('unknown code', 'NAOEXISTE1'), ('revoked', 'REVOKED001'), ('expired', 'EXPIRED001'),
             ('used up', 'USEDUP0001'), ('empty', ''), ('null', null)) as refusals (why, code);

select is(tests.try_as('anon', $$select public.redeem_invite('VALIDCODE1')$$), '42501',
          'anon cannot redeem');

-- a stranger joins as "membro" and the use is counted
select tests.act_as('stranger');
select public.redeem_invite('VALIDCODE1') = tests.id('hub') as returned_hub \gset
reset role;
select ok(:'returned_hub'::boolean, 'redeeming returns the community id');
select is((select role from public.server_members where server_id = tests.id('hub') and profile_id = tests.id('stranger')),
          'membro', 'the caller becomes a membro');
select is((select uses from public.invites where code = 'VALIDCODE1'), 1, 'the use is counted');

-- an existing member gets the id again, and neither a second row nor a use
select is(tests.message_as('moderator', $$select public.redeem_invite('VALIDCODE1')$$),
          'ok:' || tests.id('hub'), 'an existing member gets the id');
select tests.act_as('moderator');
select public.redeem_invite('VALIDCODE1');
reset role;
select is((select count(*)::int from public.server_members where server_id = tests.id('hub') and profile_id = tests.id('moderator')),
          1, 'no second membership row');
select is((select role from public.server_members where server_id = tests.id('hub') and profile_id = tests.id('moderator')),
          'moderador', 'the member keeps their role');
select is((select uses from public.invites where code = 'VALIDCODE1'), 1, 'an existing member uses nothing up');

-- a single-use code admits one person
select tests.act_as('pal');
select public.redeem_invite('ONEUSE0001');
reset role;
select is(tests.message_as('newbie', $$select public.redeem_invite('ONEUSE0001')$$),
          'Convite inválido ou expirado.', 'a single-use code is spent after one join');

select * from finish();
rollback;
