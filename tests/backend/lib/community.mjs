// Seeds communities the way the pages create them.

/** Creates a community owned by `owner` (with its "admin" membership) plus one text channel. */
export async function createCommunity(owner, { name = 'Casa', channelName = 'geral' } = {}) {
  const server = await owner.client.from('servers').insert({ name, color: '#8B5CF6', owner_id: owner.user.id }).select().single();
  if (server.error) throw new Error(server.error.message);
  const member = await owner.client.from('server_members').insert({ server_id: server.data.id, profile_id: owner.user.id, role: 'admin' });
  if (member.error) throw new Error(member.error.message);
  const channel = await owner.client.from('channels').insert({ server_id: server.data.id, name: channelName, kind: 'text' }).select('id').single();
  if (channel.error) throw new Error(channel.error.message);
  return { server: server.data, channelId: channel.data.id };
}

/** Makes `member` join the community through a fresh invite created by `inviter`. */
export async function joinCommunity(inviter, member, serverId) {
  const expires = new Date(Date.now() + 7 * 24 * 3600 * 1000).toISOString();
  const invite = await inviter.client.from('invites').insert({ server_id: serverId, created_by: inviter.user.id, expires_at: expires })
    .select('code, expires_at, revoked, uses, max_uses').single();
  if (invite.error) throw new Error(invite.error.message);
  const joined = await member.client.rpc('redeem_invite', { _code: invite.data.code });
  if (joined.error) throw new Error(joined.error.message);
  return invite.data.code;
}
