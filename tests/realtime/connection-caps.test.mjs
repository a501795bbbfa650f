// Connection caps where every client is 127.0.0.1: idle connections and websockets that never joined as a user make
// room for a newcomer instead of shutting it out, and one user's sockets are capped on their own.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { connect } from 'node:net';
import WebSocket from 'ws';
import { subscribe } from './lib/client.mjs';
import { backendForFile } from './lib/file-backend.mjs';
import { rawSocket } from './lib/raw-socket.mjs';
import { nodeClient, signUp } from '../lib/users.mjs';

const PER_ADDRESS = 256; // connections not bound to a user, per address
const SOCKETS_PER_USER = 100;

let backend, world;
const { client } = backendForFile((ready) => ({ backend, world } = ready));

// Counts closes of the attacker's connections and resolves once `n` of them were closed.
function closeCounter() {
  let count = 0;
  const waiters = [];
  return {
    closed() {
      count++;
      waiters.filter((waiter) => waiter.n <= count).forEach((waiter) => waiter.done());
    },
    atLeast: (n) => new Promise((done) => (count >= n ? done() : waiters.push({ n, done }))),
  };
}

describe('a shared address', () => {
  it('keeps serving a new client while idle connections and unjoined websockets fill its caps', async () => {
    const account = await signUp(backend, 'Dora');
    const closes = closeCounter();
    const idle = await Promise.all(Array.from({ length: 300 }, () => new Promise((done, fail) => {
      const socket = connect(Number(new URL(backend.url).port), '127.0.0.1', () => done(socket));
      socket.on('error', () => {}).on('close', closes.closed);
      socket.once('error', fail);
    })));
    const url = `${backend.url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${backend.publishableKey}&vsn=2.0.0`;
    const sockets = [];
    for (let i = 0; i < 300; i++) {
      const socket = new WebSocket(url);
      socket.on('error', () => {}).on('close', closes.closed);
      await new Promise((done) => socket.once('open', done).once('close', done));
      sockets.push(socket);
    }

    // A page's new connection, its private join and a correct sign-in all succeed.
    const page = client(world.bob);
    assert.equal((await subscribe(page.channel(`messages:${world.c1}`, { config: { private: true } }))).status, 'SUBSCRIBED');
    const read = await page.from('profiles').select('username').eq('id', world.bob.id).single();
    assert.equal(read.error, null);
    const signedIn = await nodeClient(backend).auth.signInWithPassword({ email: account.email, password: account.password });
    assert.equal(signedIn.error, null);
    await closes.atLeast(600 - PER_ADDRESS); // the oldest made room
    idle.forEach((socket) => socket.destroy());
    sockets.forEach((socket) => socket.terminate());
    await page.removeAllChannels();
  });

  it('caps the sockets of one user, not those of others', async () => {
    const join = async (user) => {
      const socket = await rawSocket(backend);
      const reply = await socket.reply(socket.send(`realtime:messages:${world.c1}`, 'phx_join', { config: { private: true }, access_token: user.token }));
      return { socket, reply };
    };
    const alices = [];
    for (let i = 0; i < SOCKETS_PER_USER; i++) {
      const joined = await join(world.alice);
      assert.equal(joined.reply.status, 'ok', `socket ${i}`);
      alices.push(joined.socket);
    }
    const over = await join(world.alice);
    assert.equal(over.reply.status, 'error');
    assert.match(over.reply.response.reason, /Too many sockets of this user/);
    const bob = await join(world.bob);
    assert.equal(bob.reply.status, 'ok');
    [...alices, over.socket, bob.socket].forEach((socket) => socket.close());
  });
});
