// Join floods: each socket's joins are bounded, and one socket's flood of
// authorization checks never waits in front of another socket's join.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { LocalBackend } from '../lib/local-backend.mjs';
import { buildWorld } from './lib/world.mjs';
import { rawSocket } from './lib/raw-socket.mjs';

const JOIN_BURST = 30;

let backend, world;
const sockets = [];
before(async () => {
  backend = await LocalBackend.start();
  world = await buildWorld(backend);
});
after(async () => {
  for (const socket of sockets) socket.close();
  await backend.dispose();
});

const openSocket = async () => {
  const socket = await rawSocket(backend);
  sockets.push(socket);
  return socket;
};
const privateJoin = (socket, topic, user) => socket.send(`realtime:${topic}`, 'phx_join', { config: { private: true }, access_token: user.token });

describe('joins per socket', () => {
  it('refuses joins beyond the burst with the reason and keeps the socket', async () => {
    const socket = await openSocket();
    const refs = Array.from({ length: JOIN_BURST + 10 }, (_, n) => socket.send(`realtime:room-${n}`, 'phx_join', {}));
    const replies = await Promise.all(refs.map((ref) => socket.reply(ref)));
    assert.deepEqual(
      replies.slice(0, JOIN_BURST).map((reply) => reply.status),
      Array(JOIN_BURST).fill('ok'),
    );
    const refused = replies.slice(JOIN_BURST).filter((reply) => reply.status === 'error');
    assert.ok(refused.length > 0, 'some joins past the burst are refused');
    for (const reply of refused) assert.match(reply.response.reason, /Too many joins on this socket \(at most 30 at once, then 5 per second\)/);
    assert.equal((await socket.reply(socket.send('phoenix', 'heartbeat', {}))).status, 'ok');
  });

  it('answers a victim\'s join while other sockets\' floods of checks are still queued', async () => {
    const floods = await Promise.all(Array.from({ length: 4 }, openSocket));
    const victim = await openSocket();
    // Channels carol may not read: every join is a database check that fails.
    let outstanding = 0;
    const flooding = floods.flatMap((flood) =>
      Array.from({ length: JOIN_BURST }, () => {
        outstanding += 1;
        return flood.reply(privateJoin(flood, `messages:${randomUUID()}`, world.carol), 30000).then((reply) => {
          outstanding -= 1;
          return reply;
        });
      }),
    );
    await floods[0].inbox.until((items) => items.some((item) => item.event === 'phx_reply'), 30000, 'the first flood reply');

    const joined = await victim.reply(privateJoin(victim, `messages:${world.c1}`, world.bob), 30000);
    assert.equal(joined.status, 'ok');
    assert.ok(outstanding > 0, 'the victim waited for the whole flood');

    for (const reply of await Promise.all(flooding)) assert.match(reply.response.reason, /Unauthorized/);
  });
});
