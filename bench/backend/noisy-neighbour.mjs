// Noisy neighbour: one signed-in client runs the heaviest requests the limits allow (100-term `or` filters over
// thousands of messages with three-deep embeds, password sign-ins) while another user measures its websocket
// heartbeat and a one-row REST select; then one token alone sends 32 heavy REST requests at once, more than there
// are handler threads. p99 under load is reported beside the quiet p99 of the same run.
import http from 'node:http';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';
import WebSocket from 'ws';
import { LocalBackend } from '../../tests/lib/local-backend.mjs';
import { percentile } from '../lib/percentile.mjs';
import { createUser } from '../../tests/lib/users.mjs';
import { createCommunity } from '../../tests/backend/lib/community.mjs';

const PHASE_SECONDS = Number(process.env.KIVORO_BENCH_SECONDS ?? 5);
const NOISY_STREAMS = Number(process.env.KIVORO_BENCH_NOISY_STREAMS ?? 4); // a browser's connections to one origin
const ONE_TOKEN_STREAMS = 32; // twice the handler threads, from one user
const SEEDED_MESSAGES = 5_000;
const HEARTBEAT_INTERVAL_MS = 20;
const TARGET_RATIO = 2;

// One HTTP request; resolves with its status and time in ms.
function requester(url) {
  const { hostname, port } = new URL(url);
  const agent = new http.Agent({ keepAlive: true, maxSockets: 64 });
  const request = ({ method = 'GET', path, headers, body }) => new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const req = http.request({ hostname, port, method, path, headers, agent }, (res) => {
      res.resume();
      res.on('end', () => resolve({ status: res.statusCode, ms: Number(process.hrtime.bigint() - started) / 1e6 }));
    });
    req.on('error', reject);
    req.end(body);
  });
  return { request, close: () => agent.destroy() };
}

// The noisy client runs in its own thread, so its answers never queue behind the victim's on one event loop.
if (!isMainThread) {
  const { url, heavy, streams } = workerData;
  const { request, close } = requester(url);
  let running = true;
  parentPort.once('message', () => { running = false; });
  const statuses = {};
  await Promise.all(Array.from({ length: streams }, async (_, stream) => {
    for (let i = stream; running; i++) {
      const answer = await request(heavy[i % heavy.length]);
      statuses[answer.status] = (statuses[answer.status] ?? 0) + 1;
    }
  }));
  close();
  parentPort.postMessage(statuses);
  process.exit(0);
}

const backend = await LocalBackend.start();
const { request, close } = requester(backend.url);
try {
  const [victim, noisy] = await Promise.all([createUser(backend, 'Ana'), createUser(backend, 'Caio')]);
  const { channelId } = await createCommunity(noisy);
  for (let i = 0; i < SEEDED_MESSAGES; i += 1_000) {
    const rows = Array.from({ length: 1_000 }, (_, j) => ({ channel_id: channelId, author_id: noisy.user.id, content: `mensagem ${i + j} ${'texto '.repeat(20)}`.trim() }));
    const seeded = await noisy.client.from('messages').insert(rows);
    if (seeded.error) throw new Error(seeded.error.message);
  }

  const asUser = (user) => ({ apikey: backend.publishableKey, authorization: `Bearer ${user.session.access_token}`, 'content-type': 'application/json' });

  const terms = Array.from({ length: 100 }, (_, i) => `content.ilike.*${i}x*`).join(',');
  const heavy = [
    { path: `/rest/v1/messages?select=*,channels(*,servers(*,profiles(*))),profiles(*)&or=(${terms})&limit=1000`, headers: asUser(noisy) },
    { path: `/rest/v1/messages?select=*,channels(*,servers(*)),profiles(*)&channel_id=eq.${channelId}`, headers: asUser(noisy) },
    { method: 'POST', path: '/auth/v1/token?grant_type=password', headers: { apikey: backend.publishableKey, 'content-type': 'application/json' },
      body: JSON.stringify({ email: noisy.email, password: noisy.password }) },
  ];
  const oneRow = { path: `/rest/v1/profiles?select=username&id=eq.${victim.user.id}`, headers: asUser(victim) };

  const socket = new WebSocket(`${backend.url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${backend.publishableKey}&vsn=1.0.0`);
  await new Promise((resolve, reject) => { socket.once('open', resolve); socket.once('error', reject); });
  const pending = new Map();
  socket.on('message', (data) => {
    const frame = JSON.parse(data.toString());
    pending.get(frame.ref)?.(frame);
  });
  let ref = 0;
  const heartbeat = () => new Promise((resolve) => {
    const id = String(++ref);
    const started = process.hrtime.bigint();
    pending.set(id, () => { pending.delete(id); resolve(Number(process.hrtime.bigint() - started) / 1e6); });
    socket.send(JSON.stringify({ topic: 'phoenix', event: 'heartbeat', payload: {}, ref: id }));
  });

  async function measure() {
    const beats = [];
    const rows = [];
    const deadline = Date.now() + PHASE_SECONDS * 1000;
    await Promise.all([
      (async () => {
        while (Date.now() < deadline) {
          beats.push(await heartbeat());
          await new Promise((resolve) => setTimeout(resolve, HEARTBEAT_INTERVAL_MS));
        }
      })(),
      (async () => {
        while (Date.now() < deadline) {
          const answer = await request(oneRow);
          if (answer.status !== 200) throw new Error(`one-row select answered ${answer.status}`);
          rows.push(answer.ms);
        }
      })(),
    ]);
    return { heartbeat: percentile(beats, 99), row: percentile(rows, 99), samples: beats.length + rows.length };
  }

  for (let i = 0; i < 100; i++) await request(oneRow); // warm up connections and plans
  const quiet = await measure();

  async function underLoad(requests, streams) {
    const noisyClient = new Worker(new URL(import.meta.url), { workerData: { url: backend.url, heavy: requests, streams } });
    const statusesReported = new Promise((resolve) => noisyClient.once('message', resolve));
    await new Promise((resolve) => setTimeout(resolve, 500)); // let the heavy requests pile up first
    const loud = await measure();
    noisyClient.postMessage('stop');
    return { ...loud, statuses: await statusesReported };
  }
  const mixed = await underLoad(heavy, NOISY_STREAMS);
  const oneToken = await underLoad(heavy.filter((request) => request.path.startsWith('/rest/')), ONE_TOKEN_STREAMS);
  socket.close();

  const row = (name, q, l) => console.log(`${name.padEnd(26)} | ${q.toFixed(2).padStart(11)} | ${l.toFixed(2).padStart(11)} | ${(l / q).toFixed(2).padStart(5)}`);
  for (const [label, loud, streams] of [['heavy REST and sign-ins', mixed, NOISY_STREAMS], ['one token, heavy REST', oneToken, ONE_TOKEN_STREAMS]]) {
    console.log(`noisy client (${label}): ${streams} streams; answers by status ${JSON.stringify(loud.statuses)}`);
    console.log('victim                     | quiet p99 ms | noisy p99 ms | ratio');
    row('websocket heartbeat', quiet.heartbeat, loud.heartbeat);
    row('one-row REST select, RLS', quiet.row, loud.row);
  }
  console.log(`target: noisy p99 <= ${TARGET_RATIO}x quiet p99`);
} finally {
  close();
  await backend.dispose();
}
