// Change events follow every change of access at once, even though the feed
// reuses verdicts on rows of the same channel: joining, leaving, a new
// channel, a rewritten policy, a reaction whose message changes hands.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { LocalBackend } from '../lib/local-backend.mjs';
import { buildWorld } from './lib/world.mjs';
import { createUser } from '../lib/users.mjs';
import { Inbox, closeAll, pageClient, subscribe } from './lib/client.mjs';

let backend, world, dave, users, clients, inboxes, endChannel;

before(async () => {
  backend = await LocalBackend.start();
  world = await buildWorld(backend);
  dave = await createUser(backend, 'dave');
  users = { alice: world.alice, bob: world.bob, carol: world.carol, dave };
  // Everyone shares one more community, whose channel carries the closing marker.
  const end = world.one(`insert into servers (name, owner_id) values ('Fim', '${world.alice.id}') returning id`);
  backend.sql(`insert into server_members (server_id, profile_id) select '${end}', id from profiles where id in (${Object.values(users).map((u) => `'${u.id}'`)}) and id <> '${world.alice.id}'`);
  backend.sql(`insert into server_members (server_id, profile_id, role) values ('${end}', '${world.alice.id}', 'admin')`);
  endChannel = world.one(`insert into channels (server_id, name) values ('${end}', 'fim') returning id`);

  clients = Object.fromEntries(Object.entries(users).map(([name, user]) => [name, pageClient(backend, user)]));
  inboxes = {};
  for (const [name, client] of Object.entries(clients)) {
    const inbox = new Inbox();
    let channel = client.channel('presence:global', { config: { private: true } });
    for (const table of ['messages', 'message_reactions', 'dm_messages'])
      channel = channel.on('postgres_changes', { event: 'INSERT', schema: 'public', table }, inbox.push);
    const { status, error } = await subscribe(channel);
    assert.equal(status, 'SUBSCRIBED', `${name}: ${error}`);
    inboxes[name] = inbox;
  }
});
after(async () => {
  await closeAll(Object.values(clients ?? {}));
  await backend.dispose();
});

const post = (channel, content, author = world.alice.id) =>
  `insert into messages (channel_id, author_id, content) values ('${channel}', '${author}', '${content}')`;

describe('postgres_changes after access changes', () => {
  it('each event reaches exactly the users allowed to read it when it is delivered', async () => {
    const { s1, c1, c2 } = world;
    const reacted = 'a1b2c3d4-0000-4000-8000-0000000000aa';
    const c3 = 'c3c3c3c3-0000-4000-8000-000000000003';
    // [statements, contents (or emoji) the inserts carry, who sees them]
    const cases = [
      [[post(c1, 'first')], ['first'], ['alice', 'bob']],
      [[post(c1, 'second')], ['second'], ['alice', 'bob']],
      [[post(c2, 'elsewhere', world.carol.id)], ['elsewhere'], ['carol']],
      [[`insert into server_members (server_id, profile_id) values ('${s1}', '${dave.id}')`, post(c1, 'dave joined')], ['dave joined'], ['alice', 'bob', 'dave']],
      [[`delete from server_members where server_id = '${s1}' and profile_id = '${world.bob.id}'`, post(c1, 'bob left')], ['bob left'], ['alice', 'dave']],
      [[`insert into channels (id, server_id, name) values ('${c3}', '${s1}', 'novo')`, post(c3, 'new channel')], ['new channel'], ['alice', 'dave']],
      [['drop policy messages_read on public.messages', `create policy messages_read on public.messages for select to authenticated using (author_id = (select auth.uid()))`, post(c1, 'own only', world.alice.id)], ['own only'], ['alice']],
      [[post(c1, 'own only again', dave.id)], ['own only again'], ['dave']],
      [['drop policy messages_read on public.messages', 'create policy messages_read on public.messages for select to authenticated using (channel_id in (select private.my_channel_ids()))', post(c1, 'restored')], ['restored'], ['alice', 'dave']],
      [[`insert into messages (id, channel_id, author_id, content) values ('${reacted}', '${c1}', '${world.alice.id}', 'to react')`, `insert into message_reactions (message_id, profile_id, emoji) values ('${reacted}', '${world.alice.id}', '👍')`], ['to react', '👍'], ['alice', 'dave']],
      [[`update messages set channel_id = '${c2}' where id = '${reacted}'`, `insert into message_reactions (message_id, profile_id, emoji) values ('${reacted}', '${world.carol.id}', '🔥')`], ['🔥'], ['carol']],
      [[`insert into dm_messages (dm_channel_id, author_id, content) values ('${world.dm}', '${world.bob.id}', 'só nós')`], ['só nós'], ['alice', 'bob']],
    ];
    for (const [statements] of cases) backend.sql(statements.join(';\n'));
    backend.sql(post(endChannel, 'fim'));
    await Promise.all(Object.entries(inboxes).map(([name, inbox]) => inbox.until((items) => items.some((item) => item.new.content === 'fim'), 10000, `${name}: fim`)));

    const seen = (name) => inboxes[name].items.map((item) => item.new.content ?? item.new.emoji).filter((text) => text !== 'fim');
    for (const name of Object.keys(users)) {
      const expected = cases.filter(([, , who]) => who.includes(name)).flatMap(([, contents]) => contents);
      assert.deepEqual(seen(name), expected, name);
    }
  });
});
