-- Joining a community by invite code: the only way into a community one does
-- not own. Every refusal carries the same message, which the join form shows
-- as it stands, so a code's existence is not revealed.
create or replace function public.redeem_invite(_code text) returns uuid
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  caller uuid := auth.uid();
  invite public.invites%rowtype;
begin
  if caller is null then
    raise exception 'Entre na sua conta para usar um convite.'
      using errcode = '42501';
  end if;

  -- the row lock makes concurrent redemptions of one code take turns, so
  -- max_uses holds
  select * into invite from public.invites i where i.code = _code for update;

  if not found
     or invite.revoked
     or invite.expires_at <= now()
     or (invite.max_uses is not null and invite.uses >= invite.max_uses) then
    raise exception 'Convite inválido ou expirado.'
      using errcode = 'P0001';
  end if;

  if exists (
    select 1 from public.server_members m
    where m.server_id = invite.server_id and m.profile_id = caller
  ) then
    return invite.server_id;
  end if;

  insert into public.server_members (server_id, profile_id, role)
  values (invite.server_id, caller, 'membro');

  update public.invites set uses = uses + 1 where code = invite.code;

  return invite.server_id;
end
$$;

revoke all on function public.redeem_invite(text) from public, anon;
grant execute on function public.redeem_invite(text) to authenticated, service_role;
