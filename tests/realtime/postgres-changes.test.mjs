// postgres_changes as the pages bind them: each published table's inserts,
// updates and deletes reach the subscribers allowed to read the row, once.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { LocalBackend } from '../lib/local-backend.mjs';
import { buildWorld } from './lib/world.mjs';
import { createUser, createUsers } from '../lib/users.mjs';
import { Inbox, closeAll, pageClient, subscribe } from './lib/client.mjs';

let backend, world, alice, carol;

before(async () => {
  backend = await LocalBackend.start();
  world = await buildWorld(backend);
  alice = pageClient(backend, world.alice);
  carol = pageClient(backend, world.carol);
});
after(async () => {
  await closeAll([alice, carol]);
  await backend.dispose();
});

const change = (table, filter, event = '*') => ({ event, schema: 'public', table, ...(filter ? { filter } : {}) });

// Joins `topic` with `bindings` on `client`; returns the inbox of change payloads.
async function listen(client, topic, bindings) {
  const inbox = new Inbox();
  let channel = client.channel(topic, { config: { private: true } });
  for (const binding of bindings) channel = channel.on('postgres_changes', binding, inbox.push);
  const { status, error } = await subscribe(channel);
  assert.equal(status, 'SUBSCRIBED', `${topic}: ${error}`);
  return inbox;
}

// alice (a member) listens on `topic`; carol (a stranger) binds the same changes
// on her own channel. Each also binds a marker on a channel of their own; the
// steps run, then the markers: once a socket has its marker, every earlier
// event for it has arrived (one feed, commit order, one queue per socket).
// carol may see her own rows, never one naming anything of S1.
async function scenario({ topic, bindings, steps, secrets = [] }) {
  const forMember = await listen(alice, topic, [...bindings, change('messages', `channel_id=eq.${world.marks}`, 'INSERT')]);
  const forStranger = await listen(carol, `messages:${world.c2}`, [...bindings, change('messages', `channel_id=eq.${world.c2}`, 'INSERT')]);
  for (const step of steps) backend.sql(step);
  backend.sql(`insert into messages (channel_id, author_id, content) values ('${world.c2}', '${world.carol.id}', 'marker')`);
  backend.sql(`insert into messages (channel_id, author_id, content) values ('${world.marks}', '${world.alice.id}', 'marker')`);
  const isMarker = (item) => item.new?.content === 'marker';
  await Promise.all([forStranger.until((items) => items.some(isMarker), 5000, 'marker'), forMember.until((items) => items.some(isMarker), 5000, 'marker')]);
  await alice.removeAllChannels();
  await carol.removeAllChannels();
  const hidden = [world.s1, world.c1, world.c1b, world.v1, world.dm, world.alice.id, world.bob.id, ...secrets];
  for (const item of forStranger.items) {
    const row = JSON.stringify([item.new, item.old]);
    assert.ok(!hidden.some((id) => row.includes(id)), `the stranger must not receive ${row}`);
  }
  return forMember.items.filter((item) => !isMarker(item));
}

const summary = (items) => items.map((item) => `${item.table}:${item.eventType}`);

describe('postgres_changes on the channels of the pages', () => {
  it('members: server_members, tags and member_tags of the community, every event', async () => {
    const dave = await createUser(backend, 'dave');
    const { s1 } = world;
    const tag = '6f0b9a0e-0000-4000-8000-000000000001';
    const items = await scenario({
      topic: `members:${s1}`,
      bindings: ['server_members', 'tags', 'member_tags'].map((table) => change(table, `server_id=eq.${s1}`)),
      steps: [
        `insert into server_members (server_id, profile_id) values ('${s1}', '${dave.id}')`,
        `update server_members set role = 'moderador' where server_id = '${s1}' and profile_id = '${dave.id}'`,
        `insert into tags (id, server_id, name, color) values ('${tag}', '${s1}', 'VIP', '#8B5CF6')`,
        `insert into member_tags (tag_id, profile_id, server_id) values ('${tag}', '${dave.id}', '${s1}')`,
        `delete from member_tags where tag_id = '${tag}'`,
        `delete from tags where id = '${tag}'`,
        `delete from server_members where server_id = '${s1}' and profile_id = '${dave.id}'`,
      ],
    });
    assert.deepEqual(summary(items), [
      'server_members:INSERT',
      'server_members:UPDATE',
      'tags:INSERT',
      'member_tags:INSERT',
      'member_tags:DELETE',
      'tags:DELETE',
      'server_members:DELETE',
    ]);
    assert.equal(items[1].new.role, 'moderador');
    assert.equal(items[1].old.role, 'membro');
    assert.deepEqual(items[4].old.tag_id, tag);
    assert.equal(items[4].old.profile_id, dave.id);
    assert.equal(items[5].old.id, tag);
    assert.deepEqual([items[6].old.server_id, items[6].old.profile_id], [s1, dave.id]);
    assert.deepEqual(items[6].new, {});
  });

  it('messages: rows of the channel with the columns the pages select; unfiltered reactions only where readable', async () => {
    const { c1, c2 } = world;
    const message = 'a1b2c3d4-0000-4000-8000-000000000001';
    const foreign = 'a1b2c3d4-0000-4000-8000-000000000002';
    const items = await scenario({
      topic: `messages:${c1}`,
      bindings: [
        change('messages', `channel_id=eq.${c1}`, 'INSERT'),
        change('messages', `channel_id=eq.${c1}`, 'UPDATE'),
        change('messages', `channel_id=eq.${c1}`, 'DELETE'),
        change('message_reactions'),
      ],
      steps: [
        `insert into messages (id, channel_id, author_id, content, attachment_url, attachment_name, attachment_type) values ('${message}', '${c1}', '${world.alice.id}', 'olá', 'http://x/a.png', 'a.png', 'image/png')`,
        `insert into messages (id, channel_id, author_id, content) values ('${foreign}', '${c2}', '${world.carol.id}', 'not for alice')`,
        `insert into message_reactions (message_id, profile_id, emoji) values ('${foreign}', '${world.carol.id}', '🔥')`,
        `insert into message_reactions (message_id, profile_id, emoji) values ('${message}', '${world.bob.id}', '👍')`,
        `update messages set content = 'olá!', edited_at = now() where id = '${message}'`,
        `delete from message_reactions where message_id = '${message}'`,
        `delete from messages where id = '${message}'`,
      ],
    });
    assert.deepEqual(summary(items), [
      'messages:INSERT',
      'message_reactions:INSERT',
      'messages:UPDATE',
      'message_reactions:DELETE',
      'messages:DELETE',
    ]);
    const [inserted, reaction, updated, unreacted, deleted] = items;
    assert.deepEqual(Object.keys(inserted.new).sort(), [
      'attachment_name', 'attachment_type', 'attachment_url', 'author_id', 'channel_id', 'content', 'created_at', 'edited_at', 'id',
    ]);
    assert.equal(inserted.new.content, 'olá');
    assert.match(inserted.new.created_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00$/, 'timestamps as the REST interface renders them');
    assert.match(inserted.commit_timestamp, /^\d{4}-\d\d-\d\dT/);
    assert.deepEqual([reaction.new.message_id, reaction.new.profile_id, reaction.new.emoji], [message, world.bob.id, '👍']);
    assert.equal(updated.new.content, 'olá!');
    assert.ok(updated.new.edited_at);
    assert.deepEqual([unreacted.old.message_id, unreacted.old.profile_id, unreacted.old.emoji], [message, world.bob.id, '👍']);
    assert.equal(deleted.old.id, message);
  });

  it('unread: INSERT with an in filter over the community text channels', async () => {
    const { c1, c1b, v1 } = world;
    const items = await scenario({
      topic: `unread:${world.s1}`,
      bindings: [change('messages', `channel_id=in.(${c1},${c1b})`, 'INSERT')],
      steps: [
        `insert into messages (channel_id, author_id, content) values ('${c1}', '${world.bob.id}', 'um')`,
        `insert into messages (channel_id, author_id, content) values ('${v1}', '${world.bob.id}', 'fora da lista')`,
        `insert into messages (channel_id, author_id, content) values ('${c1b}', '${world.bob.id}', 'dois')`,
        `update messages set content = 'editado' where content = 'um'`,
      ],
    });
    assert.deepEqual(items.map((item) => item.new.content), ['um', 'dois']);
  });

  it('dm: direct messages of the conversation', async () => {
    const items = await scenario({
      topic: `dm:${world.dm}`,
      bindings: ['INSERT', 'UPDATE', 'DELETE'].map((event) => change('dm_messages', `dm_channel_id=eq.${world.dm}`, event)),
      steps: [
        `insert into dm_messages (id, dm_channel_id, author_id, content) values ('d0000000-0000-4000-8000-000000000001', '${world.dm}', '${world.bob.id}', 'e aí')`,
        `update dm_messages set content = 'e aí?' where id = 'd0000000-0000-4000-8000-000000000001'`,
        `delete from dm_messages where id = 'd0000000-0000-4000-8000-000000000001'`,
      ],
    });
    assert.deepEqual(summary(items), ['dm_messages:INSERT', 'dm_messages:UPDATE', 'dm_messages:DELETE']);
    assert.equal(items[2].old.id, 'd0000000-0000-4000-8000-000000000001');
  });

  it('friendships-changes: unfiltered, only the pairs the subscriber belongs to', async () => {
    const [erin, frank] = await createUsers(backend, 'erin', 'frank');
    const items = await scenario({
      topic: 'friendships-changes',
      secrets: [frank.id],
      bindings: [change('friendships')],
      steps: [
        `insert into friendships (requester_id, addressee_id) values ('${erin.id}', '${frank.id}')`,
        `insert into friendships (requester_id, addressee_id) values ('${erin.id}', '${world.alice.id}')`,
        `update friendships set status = 'accepted' where requester_id = '${erin.id}' and addressee_id = '${world.alice.id}'`,
        `delete from friendships where requester_id = '${erin.id}' and addressee_id = '${world.alice.id}'`,
      ],
    });
    assert.deepEqual(summary(items), ['friendships:INSERT', 'friendships:UPDATE', 'friendships:DELETE']);
    assert.deepEqual([items[2].old.requester_id, items[2].old.addressee_id], [erin.id, world.alice.id]);
    assert.equal(items[1].new.status, 'accepted');
  });

  it('a change committed in one transaction with others arrives in commit order, once per binding', async () => {
    const { c1 } = world;
    const items = await scenario({
      topic: `messages:${c1}`,
      bindings: [change('messages', `channel_id=eq.${c1}`, 'INSERT')],
      steps: [
        `begin; insert into messages (channel_id, author_id, content) select '${c1}', '${world.alice.id}', 'n' || i from generate_series(1, 50) i; commit;`,
        `insert into messages (channel_id, author_id, content) values ('${c1}', '${world.alice.id}', 'n51')`,
      ],
    });
    assert.deepEqual(items.map((item) => item.new.content), Array.from({ length: 51 }, (_, i) => `n${i + 1}`));
  });
});
