// Every table operation the pages make, through the real client library, with its result shape.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { LocalBackend } from '../../lib/local-backend.mjs';
import { createUser } from '../../lib/users.mjs';
import { createCommunity, joinCommunity } from '../lib/community.mjs';

const MESSAGE_COLUMNS = 'id, content, author_id, created_at, edited_at, attachment_url, attachment_name, attachment_type';
const DM_COLUMNS = 'id, dm_channel_id, author_id, content, created_at, edited_at, attachment_url, attachment_name, attachment_type';

let backend, ana, bia, caio, community;

before(async () => {
  backend = await LocalBackend.start();
  [ana, bia, caio] = await Promise.all([
    createUser(backend, 'Ana'),
    createUser(backend, 'Bia'),
    createUser(backend, 'Caio'),
  ]);
  community = await createCommunity(ana);
  await joinCommunity(ana, bia, community.server.id);
});
after(async () => backend?.dispose());

test('profiles: bootstrap read, upsert, updates and lookups', async () => {
  const own = await ana.client.from('profiles').select('username, avatar_url, status_text').eq('id', ana.user.id).maybeSingle();
  assert.deepEqual(own.data, { username: 'Ana', avatar_url: null, status_text: null });

  const upsert = await ana.client.from('profiles').upsert({ id: ana.user.id, username: 'Ana' }, { onConflict: 'id' });
  assert.equal(upsert.error, null);
  assert.equal(upsert.status, 201);

  for (const change of [{ status_text: 'No trabalho' }, { avatar_url: 'http://x/a.png' }, { username: 'Ana Paula' }]) {
    const update = await ana.client.from('profiles').update(change).eq('id', ana.user.id);
    assert.equal(update.error, null);
    assert.equal(update.status, 204);
  }
  const byName = await bia.client.from('profiles').select('id, username, avatar_url, status_text').eq('username', 'Ana Paula').maybeSingle();
  assert.deepEqual(byName.data, { id: ana.user.id, username: 'Ana Paula', avatar_url: 'http://x/a.png', status_text: 'No trabalho' });
  const nobody = await bia.client.from('profiles').select('id').eq('username', 'Ninguém').maybeSingle();
  assert.deepEqual([nobody.data, nobody.error], [null, null]);

  const byIds = await bia.client.from('profiles').select('id, username').in('id', [ana.user.id, caio.user.id]).order('username');
  assert.deepEqual(byIds.data.map((p) => p.username), ['Ana Paula', 'Caio']);
  // At most one row: two matches are an error, not a choice.
  const two = await bia.client.from('profiles').select('id').in('id', [ana.user.id, caio.user.id]).maybeSingle();
  assert.equal(two.error.code, 'PGRST116');
  // Exactly one row: none is an error too.
  const none = await bia.client.from('profiles').select('id').eq('username', 'Ninguém').single();
  assert.equal(none.status, 406);
  assert.equal(none.error.code, 'PGRST116');

  const other = await bia.client.from('profiles').update({ username: 'Hacked' }).eq('id', ana.user.id).select();
  assert.deepEqual(other.data, []);
});

test('servers and members: embeds, roles, leave', async () => {
  const mine = await bia.client.from('server_members').select('servers(id, name, color, owner_id, icon_url, join_sound_url)').eq('profile_id', bia.user.id);
  assert.deepEqual(mine.data, [{ servers: { id: community.server.id, name: 'Casa', color: '#8B5CF6', owner_id: ana.user.id, icon_url: null, join_sound_url: null } }]);

  const members = await bia.client.from('server_members').select('profile_id, role, profiles(username, avatar_url)').eq('server_id', community.server.id);
  assert.deepEqual(members.data.map((m) => [m.role, typeof m.profiles.username]).sort(), [['admin', 'string'], ['membro', 'string']]);

  const strangers = await caio.client.from('server_members').select('profile_id').eq('server_id', community.server.id);
  assert.deepEqual(strangers.data, []);

  assert.equal((await ana.client.from('servers').update({ join_sound_url: 'http://x/s.mp3' }).eq('id', community.server.id)).status, 204);
  assert.equal((await ana.client.from('servers').update({ icon_url: 'http://x/i.png' }).eq('id', community.server.id)).status, 204);

  const promote = await ana.client.from('server_members').update({ role: 'moderador' }).eq('server_id', community.server.id).eq('profile_id', bia.user.id);
  assert.equal(promote.error, null);
  const selfPromote = await bia.client.from('server_members').update({ role: 'admin' }).eq('server_id', community.server.id).eq('profile_id', bia.user.id).select();
  assert.ok(selfPromote.error || selfPromote.data.length === 0);
  const roles = await ana.client.from('server_members').select('profile_id, role').eq('server_id', community.server.id).eq('profile_id', bia.user.id).single();
  assert.equal(roles.data.role, 'moderador');
});

test('channels, tags and member tags: ordered lists and single inserts', async () => {
  const second = await ana.client.from('channels').insert({ server_id: community.server.id, name: 'voz', kind: 'voice' });
  assert.equal(second.status, 201);
  const channels = await bia.client.from('channels').select('id, name, kind').eq('server_id', community.server.id).order('created_at', { ascending: true });
  assert.deepEqual(channels.data.map((c) => [c.name, c.kind]), [['geral', 'text'], ['voz', 'voice']]);

  const tag = await ana.client.from('tags').insert({ server_id: community.server.id, name: 'Staff', color: '#22D3EE' }).select().single();
  assert.equal(tag.status, 201);
  assert.equal(tag.data.name, 'Staff');
  const given = await ana.client.from('member_tags').insert({ tag_id: tag.data.id, profile_id: bia.user.id, server_id: community.server.id });
  assert.equal(given.error, null);
  const tags = await bia.client.from('tags').select('id, server_id, name, color').eq('server_id', community.server.id).order('created_at', { ascending: true });
  assert.deepEqual(tags.data, [{ id: tag.data.id, server_id: community.server.id, name: 'Staff', color: '#22D3EE' }]);
  const memberTags = await bia.client.from('member_tags').select('profile_id, tags(id, server_id, name, color)').eq('server_id', community.server.id);
  assert.deepEqual(memberTags.data, [{ profile_id: bia.user.id, tags: tags.data[0] }]);

  assert.equal((await ana.client.from('member_tags').delete().eq('tag_id', tag.data.id).eq('profile_id', bia.user.id)).status, 204);
  assert.equal((await ana.client.from('tags').delete().eq('id', tag.data.id)).status, 204);
  assert.deepEqual((await ana.client.from('tags').select('id').eq('server_id', community.server.id)).data, []);
});

test('invites: current invite, revoke, redeem errors', async () => {
  const now = new Date().toISOString();
  const expires = new Date(Date.now() + 10080 * 60000).toISOString();
  const created = await bia.client.from('invites').insert({ server_id: community.server.id, created_by: bia.user.id, expires_at: expires })
    .select('code, expires_at, revoked, uses, max_uses').single();
  assert.equal(created.error, null);
  assert.deepEqual([created.data.revoked, created.data.uses, created.data.max_uses], [false, 0, null]);

  const current = await ana.client.from('invites').select('code, expires_at, revoked, uses, max_uses')
    .eq('server_id', community.server.id).eq('revoked', false).gt('expires_at', now).order('created_at', { ascending: false }).limit(1).maybeSingle();
  assert.equal(current.data.code, created.data.code);

  assert.equal((await bia.client.from('invites').update({ revoked: true }).eq('code', created.data.code)).error, null);
  const refused = await caio.client.rpc('redeem_invite', { _code: created.data.code });
  assert.equal(refused.status, 400);
  assert.equal(refused.error.code, 'P0001');
  assert.equal(typeof refused.error.message, 'string');

  const unknownArgument = await caio.client.rpc('redeem_invite', { code: 'x' });
  assert.equal(unknownArgument.error.code, 'PGRST202');
});

test('messages and reactions: pages, edit, delete', async () => {
  const channel = community.channelId;
  for (const content of ['um', 'dois', 'três']) {
    const sent = await bia.client.from('messages').insert({ channel_id: channel, author_id: bia.user.id, content, attachment_url: null, attachment_name: null, attachment_type: null });
    assert.equal(sent.status, 201);
  }
  const page = await ana.client.from('messages').select(MESSAGE_COLUMNS).eq('channel_id', channel).order('created_at', { ascending: false }).limit(2);
  assert.deepEqual(page.data.map((m) => m.content), ['três', 'dois']);
  assert.deepEqual(Object.keys(page.data[0]).sort(), MESSAGE_COLUMNS.split(', ').sort());
  const older = await ana.client.from('messages').select(MESSAGE_COLUMNS).eq('channel_id', channel).lt('created_at', page.data[1].created_at)
    .order('created_at', { ascending: false }).limit(50);
  assert.deepEqual(older.data.map((m) => m.content), ['um']);

  const forged = await caio.client.from('messages').insert({ channel_id: channel, author_id: bia.user.id, content: 'oi' });
  assert.equal(forged.status, 403);
  assert.equal(forged.error.code, '42501');

  const target = page.data[0].id;
  const edit = await bia.client.from('messages').update({ content: 'três!', edited_at: new Date().toISOString() }).eq('id', target);
  assert.equal(edit.status, 204);

  assert.equal((await ana.client.from('message_reactions').insert({ message_id: target, profile_id: ana.user.id, emoji: '👍' })).status, 201);
  const reactions = await bia.client.from('message_reactions').select('message_id, profile_id, emoji').in('message_id', page.data.map((m) => m.id));
  assert.deepEqual(reactions.data, [{ message_id: target, profile_id: ana.user.id, emoji: '👍' }]);
  assert.equal((await ana.client.from('message_reactions').delete().eq('message_id', target).eq('profile_id', ana.user.id).eq('emoji', '👍')).status, 204);

  // Moderators may delete others' messages; what RLS hides is simply not deleted.
  assert.equal((await caio.client.from('messages').delete().eq('id', target)).status, 204);
  assert.equal((await ana.client.from('messages').select('id').eq('id', target)).data.length, 1);
  assert.equal((await ana.client.from('messages').delete().eq('id', target)).status, 204);
  assert.equal((await ana.client.from('messages').select('id').eq('id', target)).data.length, 0);
});

test('friendships and direct conversations', async () => {
  const ask = await caio.client.from('friendships').insert({ requester_id: caio.user.id, addressee_id: ana.user.id, status: 'pending' });
  assert.equal(ask.status, 201);
  const twice = await ana.client.from('friendships').insert({ requester_id: ana.user.id, addressee_id: caio.user.id, status: 'pending' });
  assert.ok(twice.error, 'a second row in the other direction is refused');

  const mine = await ana.client.from('friendships').select('requester_id, addressee_id, status, created_at')
    .or(`requester_id.eq.${ana.user.id},addressee_id.eq.${ana.user.id}`);
  assert.deepEqual(mine.data.map((f) => [f.requester_id, f.status]), [[caio.user.id, 'pending']]);

  const [a, b] = [ana.user.id, caio.user.id].sort();
  const early = await ana.client.from('dm_channels').insert({ user_a: a, user_b: b }).select('id').single();
  assert.ok(early.error, 'no conversation before the friendship is accepted');

  const accept = await ana.client.from('friendships').update({ status: 'accepted' }).eq('requester_id', caio.user.id).eq('addressee_id', ana.user.id);
  assert.equal(accept.error, null);

  const dm = await ana.client.from('dm_channels').insert({ user_a: a, user_b: b }).select('id').single();
  assert.equal(dm.error, null);
  const race = await caio.client.from('dm_channels').insert({ user_a: a, user_b: b }).select('id').single();
  assert.equal(race.error.code, '23505');
  const found = await caio.client.from('dm_channels').select('id').eq('user_a', a).eq('user_b', b).maybeSingle();
  assert.equal(found.data.id, dm.data.id);

  const sent = await caio.client.from('dm_messages').insert({ dm_channel_id: dm.data.id, author_id: caio.user.id, content: 'oi' });
  assert.equal(sent.status, 201);
  const read = await ana.client.from('dm_messages').select(DM_COLUMNS).eq('dm_channel_id', dm.data.id).order('created_at', { ascending: false }).limit(50);
  assert.deepEqual(read.data.map((m) => m.content), ['oi']);
  assert.deepEqual((await bia.client.from('dm_messages').select('id').eq('dm_channel_id', dm.data.id)).data, []);

  assert.equal((await caio.client.from('friendships').delete().eq('requester_id', caio.user.id).eq('addressee_id', ana.user.id)).status, 204);
  assert.deepEqual((await ana.client.from('friendships').select('status')).data, []);
});

test('members leave and are removed', async () => {
  const dana = await createUser(backend, 'Dana');
  await joinCommunity(ana, dana, community.server.id);
  const byStranger = await caio.client.from('server_members').delete().eq('server_id', community.server.id).eq('profile_id', dana.user.id);
  assert.equal(byStranger.status, 204);
  const count = async () => (await ana.client.from('server_members').select('profile_id').eq('server_id', community.server.id)).data.length;
  assert.equal(await count(), 3);

  assert.equal((await dana.client.from('server_members').delete().eq('server_id', community.server.id).eq('profile_id', dana.user.id)).status, 204);
  assert.equal(await count(), 2);
  assert.equal((await ana.client.from('server_members').delete().eq('server_id', community.server.id).eq('profile_id', bia.user.id)).status, 204);
  assert.equal(await count(), 1);
});
