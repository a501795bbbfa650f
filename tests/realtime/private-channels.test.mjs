// Private channels: the realtime policies decide who may join, evaluated as
// the joining user; tokens refreshed or expiring on an open socket.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createUser } from '../lib/users.mjs';
import { accessToken, signToken } from '../lib/tokens.mjs';
import { Inbox, subscribe } from './lib/client.mjs';
import { backendForFile } from './lib/file-backend.mjs';

let backend, world;
const { client } = backendForFile((ready) => ({ backend, world } = ready));

// Resolves with the status callbacks of a joined channel after SUBSCRIBED.
async function joinedWithStatuses(page, topic, bind = (channel) => channel, config = {}) {
  const statuses = new Inbox();
  const channel = bind(page.channel(topic, { config: { private: true, ...config } }));
  channel.subscribe((status, error) => statuses.push({ status, error: String(error ?? '') }));
  await statuses.until((items) => items.some((item) => item.status === 'SUBSCRIBED'), 5000, 'SUBSCRIBED');
  return { channel, statuses };
}
const closed = (statuses, what) => statuses.until((items) => items.some((item) => item.status === 'CLOSED'), 10000, `CLOSED: ${what}`);

describe('joining private channels', () => {
  const topics = () => [`messages:${world.c1}`, `voice:${world.v1}`, `dm:${world.dm}`, `members:${world.s1}`, `unread:${world.s1}`];

  it('refuses strangers with a reason and accepts members, for every channel family', async () => {
    const stranger = client(world.carol);
    const member = client(world.bob);
    for (const topic of topics()) {
      const refused = await subscribe(stranger.channel(topic, { config: { private: true } }));
      assert.equal(refused.status, 'CHANNEL_ERROR', topic);
      assert.match(String(refused.error), /Unauthorized: you do not have permissions to read from this channel topic/, topic);
      const accepted = await subscribe(member.channel(topic, { config: { private: true } }));
      assert.equal(accepted.status, 'SUBSCRIBED', `${topic}: ${accepted.error}`);
    }
    for (const topic of ['presence:global', 'friendships-changes']) {
      assert.equal((await subscribe(stranger.channel(topic, { config: { private: true } }))).status, 'SUBSCRIBED', topic);
    }
    await stranger.removeAllChannels();
    await member.removeAllChannels();
  });

  it('refuses a public join of a private topic and a private join without a signed-in user', async () => {
    const member = client(world.bob);
    const publicJoin = await subscribe(member.channel(`messages:${world.c1}`));
    assert.equal(publicJoin.status, 'CHANNEL_ERROR');
    assert.match(String(publicJoin.error), /This topic is private/);

    const anonymous = client(null);
    const anonymousJoin = await subscribe(anonymous.channel('presence:global', { config: { private: true } }));
    assert.equal(anonymousJoin.status, 'CHANNEL_ERROR');
    assert.match(String(anonymousJoin.error), /Unauthorized/);
    await member.removeAllChannels();
    await anonymous.removeAllChannels();
  });

  it('refuses forged and expired tokens at join', async () => {
    const cases = [
      ['forged', signToken('not-the-secret', { sub: world.bob.id, role: 'authenticated', exp: Math.floor(Date.now() / 1000) + 600 }), /Invalid token/],
      ['expired', accessToken(backend, world.bob.id, { expiresIn: -10 }), /Token has expired/],
    ];
    for (const [name, token, reason] of cases) {
      const page = client({ ...world.bob, token });
      const joined = await subscribe(page.channel('presence:global', { config: { private: true } }));
      assert.equal(joined.status, 'CHANNEL_ERROR', name);
      assert.match(String(joined.error), reason, name);
      await page.removeAllChannels();
    }
  });
});

describe('tokens on an open socket', () => {
  it('a refreshed token keeps the channel; a forged one closes it', async () => {
    const page = client(world.alice);
    const changes = new Inbox();
    const { statuses } = await joinedWithStatuses(page, `messages:${world.c1}`, (channel) =>
      channel.on('postgres_changes', { event: 'INSERT', schema: 'public', table: 'messages', filter: `channel_id=eq.${world.c1}` }, changes.push),
    );
    await page.realtime.setAuth(accessToken(backend, world.alice.id, { expiresIn: 7200 }));
    backend.sql(`insert into messages (channel_id, author_id, content) values ('${world.c1}', '${world.alice.id}', 'after refresh')`);
    await changes.count(1);

    await page.realtime.setAuth(signToken('not-the-secret', { sub: world.alice.id, role: 'authenticated', exp: Math.floor(Date.now() / 1000) + 600 }));
    await closed(statuses, 'after a forged token');
    await page.removeAllChannels();
  });

  it('a token that expires while joined closes the channel it opened', async () => {
    const page = client({ ...world.bob, token: accessToken(backend, world.bob.id, { expiresIn: 2 }) });
    const { statuses } = await joinedWithStatuses(page, `voice:${world.v1}`);
    await closed(statuses, 'at expiry');
    await page.removeAllChannels();
  });
});

describe('removal from a community', () => {
  const newMemberOfS1 = async (name) => {
    const user = await createUser(backend, name);
    backend.sql(`insert into server_members (server_id, profile_id, role) values ('${world.s1}', '${user.id}', 'membro')`);
    return user;
  };

  it('closes the removed member\'s channels of that community and keeps the others', async () => {
    const dave = await newMemberOfS1('dave');
    const page = client(dave);
    const messages = await joinedWithStatuses(page, `messages:${world.c1}`);
    const members = await joinedWithStatuses(page, `members:${world.s1}`);
    const global = await joinedWithStatuses(page, 'presence:global', undefined, { presence: { key: dave.id } });

    const { error } = await client(world.alice).from('server_members').delete().eq('server_id', world.s1).eq('profile_id', dave.id);
    assert.equal(error, null);
    await closed(messages.statuses, 'messages channel');
    await closed(members.statuses, 'members channel');

    // Still joined and authorized: tracking goes through.
    assert.equal(await global.channel.track({ user_id: dave.id }), 'ok');
    assert.ok(!global.statuses.items.some((item) => item.status === 'CLOSED'));
    await page.removeAllChannels();
  });

  it('closes them when the removal follows another published change of its transaction, with no change subscriber anywhere', async () => {
    const frank = await newMemberOfS1('frank');
    const page = client(frank);
    const { statuses } = await joinedWithStatuses(page, `messages:${world.c1}`);
    // One psql command is one transaction: a message first, then the removal.
    backend.sql(`insert into messages (channel_id, author_id, content) values ('${world.c1}', '${world.alice.id}', 'antes'); ` +
      `delete from server_members where server_id = '${world.s1}' and profile_id = '${frank.id}'`);
    await closed(statuses, 'messages channel');
    await page.removeAllChannels();
  });

  it('checks the membership again when the token is refreshed', async () => {
    const erin = await newMemberOfS1('erin');
    const page = client(erin);
    const { statuses } = await joinedWithStatuses(page, `messages:${world.c1}`);
    // Moved out of the community without a deleted row, so only the refresh can notice.
    backend.sql(`update server_members set server_id = '${world.s2}' where profile_id = '${erin.id}'`);
    await page.realtime.setAuth(accessToken(backend, erin.id, { expiresIn: 7200 }));
    await closed(statuses, 'after the refresh');
    await page.removeAllChannels();
  });
});
