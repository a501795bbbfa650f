// Presence and broadcast on private channels, as voice:, presence:global,
// messages: and dm: use them.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Inbox, subscribe } from './lib/client.mjs';
import { backendForFile } from './lib/file-backend.mjs';
import { rawSocket } from './lib/raw-socket.mjs';

let backend, world;
const { client } = backendForFile((ready) => ({ backend, world } = ready));

async function joined(page, topic, config, bind = (channel) => channel) {
  const channel = bind(page.channel(topic, { config: { private: true, ...config } }));
  const { status, error } = await subscribe(channel);
  assert.equal(status, 'SUBSCRIBED', `${topic}: ${error}`);
  return channel;
}

const lastPayloads = (state) => Object.fromEntries(Object.entries(state).map(([key, list]) => [key, list.map(({ presence_ref, ...payload }) => payload)]));

describe('presence', () => {
  it('keeps one payload per socket under the presence key, and drops a socket that goes away', async () => {
    const topic = `voice:${world.v1}`;
    const observer = client(world.bob);
    const events = new Inbox();
    await joined(observer, topic, { presence: { key: world.bob.id } }, (channel) =>
      channel
        .on('presence', { event: 'sync' }, () => events.push({ sync: lastPayloads(channel.presenceState()) }))
        .on('presence', { event: 'join' }, ({ key, newPresences }) => events.push({ join: key, count: newPresences.length }))
        .on('presence', { event: 'leave' }, ({ key, leftPresences }) => events.push({ leave: key, left: leftPresences.map((p) => p.muted) })),
    );
    const synced = (predicate, what) => events.until((items) => items.some((item) => item.sync && predicate(item.sync)), 5000, what);

    const first = client(world.alice);
    const second = client(world.alice);
    const one = await joined(first, topic, { presence: { key: world.alice.id } });
    const two = await joined(second, topic, { presence: { key: world.alice.id } });
    assert.equal(await one.track({ user_id: world.alice.id, username: 'alice', muted: false, sharing: false }), 'ok');
    assert.equal(await two.track({ user_id: world.alice.id, username: 'alice', muted: true, sharing: false }), 'ok');
    await synced((state) => state[world.alice.id]?.length === 2, 'two payloads under one key');
    assert.ok(events.items.some((item) => item.join === world.alice.id));

    // A late joiner gets the whole state at once.
    const lateSyncs = new Inbox();
    await joined(client(world.bob), topic, { presence: { key: `${world.bob.id}-late` } }, (channel) =>
      channel.on('presence', { event: 'sync' }, () => lateSyncs.push(lastPayloads(channel.presenceState()))),
    );
    await lateSyncs.until((items) => items.some((state) => state[world.alice.id]?.length === 2), 5000, 'state on join');

    // Tracking again replaces that socket's payload.
    await one.track({ user_id: world.alice.id, username: 'alice', muted: true, sharing: true });
    await synced((state) => state[world.alice.id]?.filter((p) => p.sharing).length === 1 && state[world.alice.id].length === 2, 'updated payload');

    assert.equal(await one.untrack(), 'ok');
    await synced((state) => state[world.alice.id]?.length === 1, 'untrack leaves');

    second.realtime.disconnect();
    await synced((state) => !state[world.alice.id], 'dropped socket leaves');
    assert.ok(events.items.some((item) => item.leave === world.alice.id));
  });
  it('on private channels tracks a user only under their own id, as key and as user_id', async () => {
    const topic = 'presence:global';
    const observer = client(world.carol);
    const keys = new Inbox();
    await joined(observer, topic, { presence: { key: world.carol.id } }, (channel) =>
      channel.on('presence', { event: 'join' }, ({ key }) => keys.push(key)),
    );
    const cases = [
      ["another user's key", world.bob.id, { user_id: world.bob.id }, /Presence key must be your own user id/],
      ['no key', undefined, { user_id: world.alice.id }, /Presence key must be your own user id/],
      ["own key, another user's user_id", world.alice.id, { user_id: world.bob.id }, /Presence user_id must be your own user id/],
    ];
    for (const [name, key, payload, reason] of cases) {
      const raw = await rawSocket(backend);
      const ref = raw.send(`realtime:${topic}`, 'phx_join', { config: { private: true, presence: { key, enabled: true } }, access_token: world.alice.token });
      assert.equal((await raw.reply(ref)).status, 'ok', name);
      const answer = await raw.reply(raw.send(`realtime:${topic}`, 'presence', { type: 'presence', event: 'track', payload }, ref));
      assert.equal(answer.status, 'error', name);
      assert.match(answer.response.reason, reason, name);
      raw.close();
    }
    const own = await joined(client(world.alice), topic, { presence: { key: world.alice.id } });
    assert.equal(await own.track({ user_id: world.alice.id }), 'ok');
    await keys.until((items) => items.includes(world.alice.id), 5000, "alice's own entry");
    assert.deepEqual(keys.items.filter((key) => key !== world.carol.id), [world.alice.id], 'nothing refused was tracked');
  });
});

describe('broadcast', () => {
  it('goes to the others only, unless self is on; ack answers the sender', async () => {
    const topic = `messages:${world.c1}`;
    const atAlice = new Inbox();
    const atBob = new Inbox();
    const aliceChannel = await joined(client(world.alice), topic, {}, (channel) => channel.on('broadcast', { event: 'typing' }, atAlice.push));
    const bobChannel = await joined(client(world.bob), topic, { broadcast: { self: true, ack: true } }, (channel) =>
      channel.on('broadcast', { event: 'typing' }, atBob.push),
    );

    assert.equal(await aliceChannel.send({ type: 'broadcast', event: 'typing', payload: { user_id: world.alice.id } }), 'ok');
    await atBob.count(1);
    // bob has self on and ack: his own message comes back to him, and the send resolves on the server's reply.
    assert.equal(await bobChannel.send({ type: 'broadcast', event: 'typing', payload: { user_id: world.bob.id } }), 'ok');
    await atAlice.count(1);
    await atBob.count(2);
    assert.deepEqual(atAlice.items.map((item) => item.payload.user_id), [world.bob.id], 'alice never hears herself');
    assert.deepEqual(atBob.items.map((item) => item.payload.user_id), [world.alice.id, world.bob.id]);
    assert.equal(atBob.items[0].event, 'typing');
    assert.equal(atBob.items[0].type, 'broadcast');
  });

  it('reaches a joined socket through the HTTP endpoint when the sender has not joined', async () => {
    const topic = `dm:${world.dm}`;
    const atBob = new Inbox();
    await joined(client(world.bob), topic, {}, (channel) => channel.on('broadcast', { event: 'dm-call-offer' }, atBob.push));

    const sender = client(world.alice);
    const notJoined = sender.channel(topic, { config: { private: true } });
    const originalWarn = console.warn;
    console.warn = () => {}; // the client warns that it falls back to HTTP
    try {
      assert.equal(await notJoined.send({ type: 'broadcast', event: 'dm-call-offer', payload: { sdp: 'v=0' } }), 'ok');
    } finally {
      console.warn = originalWarn;
    }
    const [offer] = await atBob.count(1);
    assert.deepEqual(offer.payload, { sdp: 'v=0' });

    // A stranger cannot use the endpoint to reach the conversation.
    const stranger = client(world.carol).channel(topic, { config: { private: true } });
    await assert.rejects(stranger.httpSend('dm-call-offer', { sdp: 'intruder' }), /Unauthorized/);
  });
});
