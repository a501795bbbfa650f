// Input the client library never sends: the socket answers with a clear error
// and stays usable, or closes as the protocol says; other clients never notice.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { LocalBackend } from '../lib/local-backend.mjs';
import { buildWorld } from './lib/world.mjs';
import { rawSocket, upgradeStatus } from './lib/raw-socket.mjs';
import { accessToken } from '../lib/tokens.mjs';
import { randomUUID } from 'node:crypto';

let backend, world, bystander;

before(async () => {
  backend = await LocalBackend.start();
  world = await buildWorld(backend);
  // Joined throughout; checked after the abuse to show nothing leaked to it or broke it.
  bystander = await rawSocket(backend);
  const joined = await bystander.reply(bystander.send('realtime:lobby', 'phx_join', { config: { broadcast: { self: true } } }, '1'));
  assert.equal(joined.status, 'ok');
});
after(async () => {
  bystander.close();
  await backend.dispose();
});

const heartbeatOk = async (raw) => assert.equal((await raw.reply(raw.send('phoenix', 'heartbeat', {}))).status, 'ok');

describe('the websocket upgrade', () => {
  it('needs the publishable key and a known protocol version', async () => {
    const base = `${backend.url.replace('http', 'ws')}/realtime/v1/websocket`;
    assert.equal(await upgradeStatus(`${base}?vsn=2.0.0`), 401);
    assert.equal(await upgradeStatus(`${base}?apikey=wrong&vsn=2.0.0`), 401);
    assert.equal(await upgradeStatus(`${base}?apikey=${backend.publishableKey}&vsn=9.9.9`), 400);
    assert.equal(await upgradeStatus(`${base}?apikey=${backend.publishableKey}&vsn=1.0.0`), 101);
  });
});

describe('frames', () => {
  it('answers garbage with an error on the socket topic and keeps the socket', async () => {
    const raw = await rawSocket(backend);
    const cases = [
      ['not json', /not valid JSON/],
      ['{"topic":"x"}', /must be an array/],
      ['[null, "1", "realtime:x"]', /must be an array/],
      ['[null, 1, "realtime:x", "phx_join", {}]', /join_ref and ref must be strings/],
      ['[null, "1", "", "phx_join", {}]', /topic must be a non-empty string/],
      ['[null, "1", "realtime:x", "phx_join", []]', /payload must be an object/],
      [`[null, "1", "realtime:x", "broadcast", ${'['.repeat(100)}${']'.repeat(100)}]`, /nested too deeply/],
      [Buffer.from([9, 0, 0, 0, 0, 0, 1]), /unknown binary frame kind/],
      [Buffer.from([3, 200, 0, 0, 0, 0, 1]), /shorter than its header/],
    ];
    for (const [frame, reason] of cases) {
      const before = raw.inbox.items.length;
      raw.sendRaw(frame);
      const items = await raw.inbox.until((items) => items.length > before, 5000, `answer to ${frame}`);
      const answer = items.at(-1);
      assert.equal(answer.topic, 'phoenix', String(frame));
      assert.equal(answer.payload.status, 'error');
      assert.match(answer.payload.response.reason, reason, String(frame));
    }
    await heartbeatOk(raw);
    raw.close();
  });

  it('closes a socket that sends an oversized frame (1009), and only that socket', async () => {
    const raw = await rawSocket(backend);
    raw.socket.on('error', () => {});
    raw.sendRaw(JSON.stringify([null, '1', 'realtime:lobby', 'broadcast', { event: 'big', payload: { data: 'x'.repeat(3 << 19) } }]));
    // 1009 as a rule; 1006 when the close frame loses the race with a reset of the unread rest.
    assert.ok([1009, 1006].includes((await raw.closed).code));
    await heartbeatOk(bystander);
  });

  it('answers events out of order and unknown events with errors', async () => {
    const raw = await rawSocket(backend);
    const cases = [
      ['realtime:never-joined', 'broadcast', { type: 'broadcast', event: 'x', payload: {} }, /unmatched topic/],
      ['realtime:never-joined', 'phx_leave', {}, /unmatched topic/],
      ['realtime:never-joined', 'access_token', { access_token: 'x' }, /unmatched topic/],
      ['phoenix', 'nonsense', {}, /unknown event: nonsense/],
    ];
    for (const [topic, event, payload, reason] of cases) {
      const answer = await raw.reply(raw.send(topic, event, payload));
      assert.equal(answer.status, 'error', `${topic} ${event}`);
      assert.match(answer.response.reason, reason);
    }
    assert.equal((await raw.reply(raw.send('realtime:lobby', 'phx_join', {}, '10'))).status, 'ok');
    const unknown = await raw.reply(raw.send('realtime:lobby', 'whatever', {}, '10'));
    assert.match(unknown.response.reason, /unknown event: whatever/);
    const noEvent = await raw.reply(raw.send('realtime:lobby', 'broadcast', { type: 'broadcast' }, '10'));
    assert.match(noEvent.response.reason, /broadcast needs an event name/);
    const badTrack = await raw.reply(raw.send('realtime:lobby', 'presence', { type: 'presence', event: 'dance' }, '10'));
    assert.match(badTrack.response.reason, /track or untrack/);
    await heartbeatOk(raw);
    raw.close();
  });

  it('refuses malformed join configs with the reason', async () => {
    const raw = await rawSocket(backend);
    const table = (extra) => ({ event: '*', schema: 'public', table: 'messages', ...extra });
    const cases = [
      ['lobby', { config: 'yes' }, /config must be an object/],
      ['lobby', { config: { private: 'true' } }, /private must be a boolean/],
      ['lobby', { config: { broadcast: { self: 1 } } }, /self must be a boolean/],
      ['lobby', { config: { presence: { key: 5 } } }, /presence key must be a string/],
      ['lobby', { config: { postgres_changes: {} } }, /postgres_changes must be an array/],
      ['lobby', { config: { postgres_changes: [table({ event: 'TRUNCATE' })] } }, /event must be one of/],
      ['lobby', { config: { postgres_changes: [table({ filter: 'channel_id=like.x%' })] } }, /operator 'like' is not supported/],
      ['lobby', { config: { postgres_changes: [table({ filter: 'channel_id' })] } }, /filter must look like/],
      ['lobby', { config: { postgres_changes: [table({ filter: 'channel_id=in.1,2' })] } }, /in filter must list its values/],
      ['lobby', { config: { postgres_changes: [table({ schema: 7 })] } }, /must be strings/],
      ['lobby', { config: { postgres_changes: [table({ table: 'profiles' })] } }, /public.profiles is not published/],
      ['lobby', { access_token: 42 }, /access_token must be a string/],
      ['lobby', { access_token: 'not.a.jwt' }, /Invalid token/],
    ];
    let ref = 100;
    for (const [name, payload, reason] of cases) {
      const answer = await raw.reply(raw.send(`realtime:${name}`, 'phx_join', payload, String(++ref)));
      assert.equal(answer.status, 'error', JSON.stringify(payload));
      assert.match(answer.response.reason, reason, JSON.stringify(payload));
    }
    const noPrefix = await raw.reply(raw.send('lobby', 'phx_join', {}, '1'));
    assert.match(noPrefix.response.reason, /topic must be realtime:<name>/);
    await heartbeatOk(raw);
    raw.close();
  });

  it('drops a socket that stops reading instead of queueing for it without bound', async () => {
    const slow = await rawSocket(backend);
    slow.socket.on('error', () => {});
    assert.equal((await slow.reply(slow.send('realtime:flood', 'phx_join', {}, '1'))).status, 'ok');
    // Every sender is held to its own allowance (about 1 MiB at once), so many senders, each a user of its own over
    // HTTP, pile up far more than the kernel's socket buffers can hide: the server's own queue must overflow.
    slow.socket._socket.pause(); // stop reading: frames pile up on the server
    const text = 'x'.repeat(32_000);
    for (let sender = 0; sender < 60; sender++) {
      const response = await fetch(`${backend.url}/realtime/v1/api/broadcast`, {
        method: 'POST',
        headers: { apikey: backend.publishableKey, authorization: `Bearer ${accessToken(backend, randomUUID())}`, 'content-type': 'application/json' },
        body: JSON.stringify({ messages: Array.from({ length: 30 }, (_, n) => ({ topic: 'flood', event: 'flood', payload: { n, text } })) }),
      });
      assert.equal(response.status, 202);
    }
    slow.socket._socket.resume();
    const { code } = await slow.closed;
    assert.equal(code, 1006, 'closed by the server without a close frame');
    const fresh = await rawSocket(backend);
    await heartbeatOk(fresh);
    fresh.close();
  });

  it('leaves the bystander with exactly the traffic meant for it', async () => {
    const raw = await rawSocket(backend);
    assert.equal((await raw.reply(raw.send('realtime:lobby', 'phx_join', {}, '1'))).status, 'ok');
    raw.send('realtime:lobby', 'broadcast', { type: 'broadcast', event: 'hello', payload: { n: 1 } }, '1');
    const items = await bystander.inbox.until((items) => items.some((item) => item.event === 'broadcast'), 5000, 'broadcast');
    const broadcasts = items.filter((item) => item.event === 'broadcast');
    assert.deepEqual(broadcasts.map((item) => item.payload), [{ type: 'broadcast', event: 'hello', payload: { n: 1 } }]);
    raw.close();
  });
});
