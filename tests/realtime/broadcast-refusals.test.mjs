// Broadcasts refused, on the socket and over HTTP alike: a payload naming another sender, a topic that carries no
// broadcast, and a flood, which is stopped at its sender (however many sockets they open) before it fills anyone's queue.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Inbox, subscribe } from './lib/client.mjs';
import { backendForFile } from './lib/file-backend.mjs';
import { rawSocket } from './lib/raw-socket.mjs';

let backend, world;
const { client } = backendForFile((ready) => ({ backend, world } = ready));

// A socket of `user` joined to each topic with acknowledged broadcasts; `broadcast` resolves with the reply.
async function sender(user, topics) {
  const socket = await rawSocket(backend);
  for (const topic of topics) {
    const id = socket.send(`realtime:${topic}`, 'phx_join', { config: { private: true, broadcast: { ack: true } }, access_token: user.token });
    assert.equal((await socket.reply(id)).status, 'ok', topic);
  }
  return {
    socket,
    broadcast: (topic, event, payload) => socket.reply(socket.send(`realtime:${topic}`, 'broadcast', { type: 'broadcast', event, payload })),
  };
}

async function httpBroadcast(user, topic, event, payload) {
  const response = await fetch(`${backend.url}/realtime/v1/api/broadcast`, {
    method: 'POST',
    headers: { apikey: backend.publishableKey, authorization: `Bearer ${user.token}`, 'content-type': 'application/json' },
    body: JSON.stringify({ messages: [{ topic, event, payload, private: true }] }),
  });
  return { status: response.status, message: (await response.json().catch(() => ({}))).message ?? '' };
}

describe('the sender named in a payload', () => {
  it('must be the caller on private topics, through both paths', async () => {
    const cases = [
      [`voice:${world.v1}`, 'webrtc-offer', (id) => ({ from: id, to: world.alice.id, sdp: { type: 'offer', sdp: 'v=0' } })],
      [`voice:${world.v1}`, 'webrtc-ice-candidate', (id) => ({ from: id, to: world.alice.id, candidate: {} })],
      [`messages:${world.c1}`, 'typing', (id) => ({ user_id: id, username: 'alice' })],
      [`dm:${world.dm}`, 'dm-call-offer', (id) => ({ from: id, sdp: 'v=0' })],
    ];
    // One channel per topic: a client hands back its existing channel for a topic, which subscribes only once.
    const topics = [...new Set(cases.map(([topic]) => topic))];
    const received = new Inbox();
    const alice = client(world.alice);
    for (const topic of topics) {
      const { status, error } = await subscribe(alice.channel(topic, { config: { private: true } }).on('broadcast', { event: '*' }, received.push));
      assert.equal(status, 'SUBSCRIBED', `${topic}: ${error}`);
    }
    const bob = await sender(world.bob, topics);
    for (const [topic, event, payload] of cases) {
      const forged = await bob.broadcast(topic, event, payload(world.alice.id));
      assert.equal(forged.status, 'error', `${event} over the socket`);
      assert.match(forged.response.reason, /must be your own user id/);
      const overHttp = await httpBroadcast(world.bob, topic, event, payload(world.alice.id));
      assert.deepEqual([overHttp.status, /must be your own user id/.test(overHttp.message)], [403, true], `${event} over HTTP`);
      assert.equal((await bob.broadcast(topic, event, payload(world.bob.id))).status, 'ok', `${event} as oneself`);
      assert.equal((await httpBroadcast(world.bob, topic, event, payload(world.bob.id))).status, 202, `${event} as oneself over HTTP`);
    }
    await received.count(cases.length * 2);
    assert.ok(received.items.every((item) => (item.payload.from ?? item.payload.user_id) === world.bob.id), 'only bob as himself arrives');
    bob.socket.close();
  });
});

describe('topics and floods', () => {
  it('refuses broadcasts on topics that carry none, through both paths', async () => {
    const topics = ['presence:global', 'friendships-changes', `members:${world.s1}`, `unread:${world.s1}`];
    const bob = await sender(world.bob, topics);
    for (const topic of topics) {
      const refused = await bob.broadcast(topic, 'x', { note: 'flood' });
      assert.equal(refused.status, 'error', topic);
      assert.match(refused.response.reason, /Unauthorized: you do not have permissions to send/, topic);
      assert.equal((await httpBroadcast(world.bob, topic, 'x', {})).status, 403, topic);
    }
    bob.socket.close();
  });

  it('stops a flood at its sender; a receiver keeps its socket and hears the next message', async () => {
    const topic = `messages:${world.c1}`;
    const atAlice = new Inbox();
    const alice = client(world.alice);
    const { status } = await subscribe(alice.channel(topic, { config: { private: true } }).on('broadcast', { event: '*' }, atAlice.push));
    assert.equal(status, 'SUBSCRIBED');
    const bob = await sender(world.bob, [topic]);

    const tooLarge = await bob.broadcast(topic, 'typing', { user_id: world.bob.id, filler: 'x'.repeat(70_000) });
    assert.match(tooLarge.response.reason ?? '', /larger than 64 KiB/);

    const filler = 'x'.repeat(60_000);
    let refusal = null;
    for (let sent = 0; sent < 200 && !refusal; sent++) {
      const reply = await bob.broadcast(topic, 'typing', { user_id: world.bob.id, filler });
      if (reply.status !== 'ok') refusal = reply.response.reason;
    }
    assert.match(refusal ?? 'never refused', /Too many broadcasts/);
    const delivered = atAlice.items.length;
    assert.ok(delivered * 60_000 < 4 << 20, `a burst stays small: ${delivered} messages of 60 kB`);

    // The receiver kept its socket: a small message after the flood still reaches it.
    const other = client(world.bob).channel(topic, { config: { private: true, broadcast: { ack: true } } });
    assert.equal((await subscribe(other)).status, 'SUBSCRIBED');
    assert.equal(await other.send({ type: 'broadcast', event: 'typing', payload: { user_id: world.bob.id, marker: true } }), 'ok');
    await atAlice.until((items) => items.some((item) => item.payload.marker), 10_000, 'the message after the flood');
    bob.socket.close();
  });

  it("holds all of one user's sockets and HTTP broadcasts to one allowance; another user keeps theirs", async () => {
    const topic = `messages:${world.c2}`;
    const payload = { user_id: world.carol.id, filler: 'x'.repeat(60_000) };
    const sockets = await Promise.all(Array.from({ length: 8 }, () => sender(world.carol, [topic])));
    // Each sender answers null when its message went out, else why it was refused.
    const senders = [
      ...sockets.map((socket) => async () => {
        const reply = await socket.broadcast(topic, 'typing', payload);
        return reply.status === 'ok' ? null : reply.response.reason;
      }),
      ...[1, 2].map(() => async () => {
        const answer = await httpBroadcast(world.carol, topic, 'typing', payload);
        return answer.status === 202 ? null : `${answer.status} ${answer.message}`;
      }),
    ];
    // Every sender at once, each until its first refusal.
    const outcomes = await Promise.all(senders.map(async (send) => {
      let accepted = 0;
      let refusal = null;
      while (accepted < 100 && !(refusal = await send())) accepted++;
      return { accepted, refusal };
    }));
    for (const { refusal } of outcomes) assert.match(refusal ?? 'never refused', /Too many broadcasts/);
    const burst = Math.floor((1 << 20) / 60_000);
    const total = outcomes.reduce((sum, { accepted }) => sum + accepted, 0);
    // An allowance each would let through a burst per sender; one shared allowance lets through one burst and what
    // refills meanwhile (a few messages a second).
    assert.ok(total >= 1 && total < (senders.length * burst) / 2, `accepted ${total} in all (${outcomes.map((o) => o.accepted).join(', ')})`);

    const alice = await sender(world.alice, [`messages:${world.c1}`]);
    assert.equal((await alice.broadcast(`messages:${world.c1}`, 'typing', { user_id: world.alice.id, filler: payload.filler })).status, 'ok');
    for (const each of [...sockets, alice]) each.socket.close();
  });
});
