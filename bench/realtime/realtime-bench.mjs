// Realtime figures on a throwaway local backend: change delivery latency to 1,
// 100 and 1,000 subscribers (each checked against row-level security as its
// own user), broadcast fan-out to 1,000 sockets, 500 presence joins on one
// channel, and every lost or duplicated event. Ratios are against the
// one-subscriber run of the same kind, measured in the same run.
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import WebSocket from 'ws';
import { LocalBackend } from '../../tests/lib/local-backend.mjs';
import { percentile } from '../lib/percentile.mjs';
import { accessToken } from '../../tests/lib/tokens.mjs';

const CHANGE_ROUNDS = 50;
const BROADCASTS = 100; // a burst within one user's broadcast allowance (more is refused at the sender)
const BROADCAST_REFILL_PER_SECOND = 20;
const PACED_INTERVAL_MS = 100; // typing notices and signalling come a few per second, not in bursts
const PRESENCE_CLIENTS = 500;

const ms = (value) => `${value.toFixed(1)} ms`;

// A bare 2.0.0 socket: lighter than a whole client per subscriber, same frames.
class BenchSocket {
  static async open(backend) {
    const socket = new BenchSocket(new WebSocket(`${backend.url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${backend.publishableKey}&vsn=2.0.0`));
    await new Promise((done, fail) => {
      socket.ws.once('open', done);
      socket.ws.once('error', fail);
    });
    return socket;
  }
  constructor(ws) {
    this.ws = ws;
    this.ref = 0;
    this.replies = new Map();
    this.onPush = () => {};
    ws.on('message', (data) => {
      const text = data.toString();
      // Broadcasts are the bulk: read the two numbers without parsing the frame, so
      // the benchmark's single thread measures the backend rather than itself.
      const fast = /^\[null,null,"[^"]*","broadcast",.*"n":(\d+),"sentAt":([\d.]+)/.exec(text);
      if (fast) return this.onPush(null, 'broadcast', { payload: { n: Number(fast[1]), sentAt: Number(fast[2]) } });
      const [, ref, topic, event, payload] = JSON.parse(text);
      if (event === 'phx_reply' && this.replies.has(ref)) {
        this.replies.get(ref)(payload);
        this.replies.delete(ref);
      } else {
        this.onPush(topic, event, payload);
      }
    });
  }
  request(topic, event, payload, joinRef = null) {
    const ref = String(++this.ref);
    return new Promise((done) => {
      this.replies.set(ref, done);
      this.ws.send(JSON.stringify([joinRef, ref, topic, event, payload]));
    });
  }
  async join(topic, token, config) {
    this.joinRef = String(this.ref + 1);
    const reply = await this.request(topic, 'phx_join', { config: { private: true, ...config }, access_token: token }, this.joinRef);
    if (reply.status !== 'ok') throw new Error(`join ${topic}: ${JSON.stringify(reply.response)}`);
  }
  close() {
    this.ws.close();
  }
}

async function inBatches(count, size, make) {
  const results = [];
  for (let start = 0; start < count; start += size) {
    results.push(...(await Promise.all(Array.from({ length: Math.min(size, count - start) }, (_, i) => make(start + i)))));
  }
  return results;
}

function seed(backend, members) {
  backend.sql(
    `insert into auth.users (id, email) select gen_random_uuid(), 'bench' || i || '@example.test' from generate_series(1, ${members}) i;` +
      `insert into public.profiles (id, username) select id, 'bench' || split_part(email, '@', 1) from auth.users where email like 'bench%';`,
  );
  const ids = backend.sql(`select id from auth.users where email like 'bench%' order by email`).split('\n');
  const owner = ids[0];
  const server = backend.sql(`insert into servers (name, owner_id) values ('Bench', '${owner}') returning id`).split('\n')[0];
  backend.sql(`insert into server_members (server_id, profile_id) select '${server}', id from auth.users where email like 'bench%'`);
  const channel = backend.sql(`insert into channels (server_id, name) values ('${server}', 'geral') returning id`).split('\n')[0];
  const voice = backend.sql(`insert into channels (server_id, name, kind) values ('${server}', 'voz', 'voice') returning id`).split('\n')[0];
  return { ids, owner, server, channel, voice };
}

// One psql kept open: each statement commits as soon as it is written.
function sqlStream(backend) {
  const psql = spawn('psql', ['-h', join(backend.dataDir, 'pg'), '-U', 'postgres', '-d', 'postgres', '-q'], { stdio: ['pipe', 'ignore', 'inherit'] });
  return { run: (statement) => psql.stdin.write(`${statement}\n`), close: () => psql.stdin.end() };
}

async function changeDelivery(backend, world, subscribers) {
  const sockets = await inBatches(subscribers, 50, async (i) => {
    const socket = await BenchSocket.open(backend);
    await socket.join(`realtime:messages:${world.channel}`, accessToken(backend, world.ids[i % world.ids.length]), {
      postgres_changes: [{ event: 'INSERT', schema: 'public', table: 'messages', filter: `channel_id=eq.${world.channel}` }],
    });
    return socket;
  });
  const latencies = [];
  const seen = new Map(); // round -> deliveries
  let duplicates = 0;
  let waiting = null;
  for (const [index, socket] of sockets.entries()) {
    const mine = new Set();
    socket.onPush = (_topic, event, payload) => {
      if (event !== 'postgres_changes') return;
      const now = Date.now();
      const round = Number(payload.data.record.content);
      if (mine.has(round)) duplicates++;
      mine.add(round);
      if (round > 0) latencies.push(now - Date.parse(payload.data.commit_timestamp));
      seen.set(round, (seen.get(round) ?? 0) + 1);
      if (waiting && seen.get(round) === subscribers && waiting.round === round) waiting.done();
    };
    void index;
  }
  const sql = sqlStream(backend);
  // Round 0 warms the caches and is not measured.
  for (let round = 0; round <= CHANGE_ROUNDS; round++) {
    const arrived = new Promise((done) => (waiting = { round, done }));
    sql.run(`insert into messages (channel_id, author_id, content) values ('${world.channel}', '${world.owner}', '${round}');`);
    await Promise.race([arrived, new Promise((done) => setTimeout(done, 10000))]);
  }
  sql.close();
  const delivered = [...seen.values()].reduce((a, b) => a + b, 0);
  sockets.forEach((socket) => socket.close());
  return { p50: percentile(latencies, 50), p99: percentile(latencies, 99), lost: (CHANGE_ROUNDS + 1) * subscribers - (delivered - duplicates), duplicates };
}

// `intervalMs` 0 sends as fast as the socket takes it (throughput); otherwise paced (latency).
async function broadcastFanOut(backend, world, receivers, intervalMs) {
  const token = (i) => accessToken(backend, world.ids[i % world.ids.length]);
  const topic = `realtime:messages:${world.channel}`;
  // Every run sends as the same user, whose allowance is shared by all its sockets: start each with it full.
  await new Promise((done) => setTimeout(done, (BROADCASTS / BROADCAST_REFILL_PER_SECOND) * 1000 + 500));
  const sender = await BenchSocket.open(backend);
  await sender.join(topic, token(0), {});
  const sockets = await inBatches(receivers, 50, async (i) => {
    const socket = await BenchSocket.open(backend);
    await socket.join(topic, token(i + 1), {});
    return socket;
  });
  const latencies = [];
  let delivered = 0;
  let duplicates = 0;
  let finish;
  const finished = new Promise((done) => (finish = done));
  for (const socket of sockets) {
    const mine = new Set();
    socket.onPush = (_topic, event, payload) => {
      if (event !== 'broadcast') return;
      if (mine.has(payload.payload.n)) duplicates++;
      mine.add(payload.payload.n);
      latencies.push(performance.now() - payload.payload.sentAt);
      if (++delivered === BROADCASTS * receivers) finish();
    };
  }
  const started = performance.now();
  for (let n = 0; n < BROADCASTS; n++) {
    sender.ws.send(JSON.stringify([sender.joinRef, null, topic, 'broadcast', { type: 'broadcast', event: 'typing', payload: { n, sentAt: performance.now() } }]));
    if (intervalMs > 0) await new Promise((done) => setTimeout(done, intervalMs));
    else if (n % 20 === 19) await new Promise((done) => setImmediate(done));
  }
  await Promise.race([finished, new Promise((done) => setTimeout(done, 60000))]);
  const seconds = (performance.now() - started) / 1000;
  sockets.concat(sender).forEach((socket) => socket.close());
  return {
    perSecond: delivered / seconds,
    p50: percentile(latencies, 50),
    p99: percentile(latencies, 99),
    lost: BROADCASTS * receivers - (delivered - duplicates),
    duplicates,
  };
}

async function presenceJoins(backend, world) {
  const topic = `realtime:voice:${world.voice}`;
  const observer = await BenchSocket.open(backend);
  let state = {};
  let settle;
  const settled = new Promise((done) => (settle = done));
  observer.onPush = (_topic, event, payload) => {
    if (event === 'presence_state') state = payload;
    if (event !== 'presence_diff') return;
    for (const [key, { metas }] of Object.entries(payload.leaves)) {
      const refs = metas.map((meta) => meta.phx_ref);
      state[key] = { metas: (state[key]?.metas ?? []).filter((meta) => !refs.includes(meta.phx_ref)) };
      if (state[key].metas.length === 0) delete state[key];
    }
    for (const [key, { metas }] of Object.entries(payload.joins)) state[key] = { metas };
    if (Object.keys(state).length === PRESENCE_CLIENTS) settle();
  };
  await observer.join(topic, accessToken(backend, world.owner), { presence: { key: 'observer', enabled: true } });
  const started = performance.now();
  const sockets = await inBatches(PRESENCE_CLIENTS, 50, async (i) => {
    const socket = await BenchSocket.open(backend);
    const id = world.ids[i];
    await socket.join(topic, accessToken(backend, id), { presence: { key: id, enabled: true } });
    const reply = await socket.request(topic, 'presence', { type: 'presence', event: 'track', payload: { user_id: id, muted: false } }, socket.joinRef);
    if (reply.status !== 'ok') throw new Error('track refused');
    return socket;
  });
  await Promise.race([settled, new Promise((done) => setTimeout(done, 60000))]);
  const seconds = (performance.now() - started) / 1000;
  const present = Object.keys(state).length;
  sockets.concat(observer).forEach((socket) => socket.close());
  return { seconds, present, lost: PRESENCE_CLIENTS - present };
}

const backend = await LocalBackend.start();
try {
  const world = seed(backend, 1000);
  console.log('change delivery, insert commit → event at each subscriber (row-level security checked per subscriber):');
  let baseline;
  for (const subscribers of [1, 100, 1000]) {
    const result = await changeDelivery(backend, world, subscribers);
    baseline ??= result;
    console.log(
      `  ${String(subscribers).padStart(4)} subscribers: p50 ${ms(result.p50)}, p99 ${ms(result.p99)} ` +
        `(p99 ×${(result.p99 / Math.max(baseline.p99, 1)).toFixed(1)} of 1 subscriber); lost ${result.lost}, duplicated ${result.duplicates}`,
    );
  }
  console.log(`broadcast fan-out on a private channel, ${BROADCASTS} messages:`);
  const runs = [
    ['   1 socket,  paced', await broadcastFanOut(backend, world, 1, PACED_INTERVAL_MS)],
    [' 999 sockets, paced', await broadcastFanOut(backend, world, 999, PACED_INTERVAL_MS)],
    ['   1 socket,  burst', await broadcastFanOut(backend, world, 1, 0)],
    [' 999 sockets, burst', await broadcastFanOut(backend, world, 999, 0)],
  ];
  for (const [label, result] of runs) {
    console.log(
      `  ${label}: ${Math.round(result.perSecond)} messages/s delivered, p50 ${ms(result.p50)}, p99 ${ms(result.p99)}; lost ${result.lost}, duplicated ${result.duplicates}`,
    );
  }
  console.log(
    `  paced p99 ×${(runs[1][1].p99 / runs[0][1].p99).toFixed(1)} of 1 socket; burst throughput ×${(runs[3][1].perSecond / runs[2][1].perSecond).toFixed(1)} of 1 socket ` +
      `(the benchmark's own sockets share the 2 cores with the backend)`,
  );
  const presence = await presenceJoins(backend, world);
  console.log(`presence: ${PRESENCE_CLIENTS} clients join and track on one channel in ${presence.seconds.toFixed(2)} s; an observer sees ${presence.present}; lost ${presence.lost}`);
} finally {
  await backend.dispose();
}
