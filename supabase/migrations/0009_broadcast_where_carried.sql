-- Sending on a private channel only where the pages send: broadcasts on
-- messages: (typing), voice: (voice signalling) and dm: (call signalling);
-- presence on presence:global and voice:. Any other send (a broadcast on
-- presence:global, which every signed-in page receives) is refused.
create or replace function private.may_send_on_topic(_topic text, _extension text) returns boolean
language plpgsql stable security definer
set search_path = ''
as $$
declare
  word text := pg_catalog.split_part(_topic, ':', 1);
begin
  if not private.may_use_topic(_topic) then
    return false;
  end if;
  return case _extension
    when 'broadcast' then word in ('messages', 'voice', 'dm')
    when 'presence' then _topic = 'presence:global' or word = 'voice'
    else false
  end;
end
$$;

revoke all on function private.may_send_on_topic(text, text) from public;
grant execute on function private.may_send_on_topic(text, text) to authenticated, service_role;

drop policy kivoro_channels_send on realtime.messages;
create policy kivoro_channels_send on realtime.messages for insert to authenticated
  with check (private.may_send_on_topic((select realtime.topic()), extension));
