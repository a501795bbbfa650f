// REST select latency (p50/p99) and throughput at 1, 8 and 64 concurrent clients, with row-level security on.
// Baseline in the same run: the relay-credential endpoint, which answers without the database.
import http from 'node:http';
import { LocalBackend } from '../../tests/lib/local-backend.mjs';
import { percentile } from '../lib/percentile.mjs';
import { createUser } from '../../tests/lib/users.mjs';
import { createCommunity } from '../../tests/backend/lib/community.mjs';
import { readFileSync } from 'node:fs';

const SECONDS_PER_LEVEL = Number(process.env.KIVORO_BENCH_SECONDS ?? 3);
const MAX_REQUESTS_PER_LEVEL = 40_000;
const CONCURRENCY = [1, 8, 64];
const MESSAGE_COLUMNS = 'id,content,author_id,created_at,edited_at,attachment_url,attachment_name,attachment_type';

const backend = await LocalBackend.start();
try {
  const ana = await createUser(backend, 'Ana');
  const { channelId } = await createCommunity(ana);
  const rows = Array.from({ length: 50 }, (_, i) => ({ channel_id: channelId, author_id: ana.user.id, content: `mensagem ${i}` }));
  const seeded = await ana.client.from('messages').insert(rows);
  if (seeded.error) throw new Error(seeded.error.message);

  const { hostname, port } = new URL(backend.url);
  const relayKey = JSON.parse(readFileSync(new URL('../../settings.json', import.meta.url), 'utf8')).relayApiKey;
  const targets = {
    baseline: { path: `/api/v1/turn/credentials?apiKey=${relayKey}`, headers: {} },
    profile: {
      path: `/rest/v1/profiles?select=username,avatar_url,status_text&id=eq.${ana.user.id}`,
      headers: { apikey: backend.publishableKey, authorization: `Bearer ${ana.session.access_token}`, 'accept-profile': 'public' },
    },
    select: {
      path: `/rest/v1/messages?select=${MESSAGE_COLUMNS}&channel_id=eq.${channelId}&order=created_at.desc&limit=50`,
      headers: { apikey: backend.publishableKey, authorization: `Bearer ${ana.session.access_token}`, 'accept-profile': 'public' },
    },
  };

  const agent = new http.Agent({ keepAlive: true, maxSockets: 128 });
  const once = ({ path, headers }) => new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const req = http.request({ hostname, port, path, headers, agent }, (res) => {
      res.resume();
      res.on('end', () => {
        if (res.statusCode !== 200) reject(new Error(`status ${res.statusCode}`));
        else resolve(Number(process.hrtime.bigint() - started) / 1e6);
      });
    });
    req.on('error', reject);
    req.end();
  });

  async function level(target, clients) {
    const latencies = [];
    const deadline = Date.now() + SECONDS_PER_LEVEL * 1000;
    const started = process.hrtime.bigint();
    await Promise.all(Array.from({ length: clients }, async () => {
      while (Date.now() < deadline && latencies.length < MAX_REQUESTS_PER_LEVEL) latencies.push(await once(target));
    }));
    const elapsed = Number(process.hrtime.bigint() - started) / 1e9;
    return { requests: latencies.length, perSecond: latencies.length / elapsed, p50: percentile(latencies, 50), p99: percentile(latencies, 99) };
  }

  for (const target of Object.values(targets)) for (let i = 0; i < 200; i++) await once(target); // warm up connections and plans

  console.log('clients | endpoint                     | requests | req/s   | p50 ms | p99 ms | req/s vs baseline');
  for (const clients of CONCURRENCY) {
    const base = await level(targets.baseline, clients);
    const profile = await level(targets.profile, clients);
    const select = await level(targets.select, clients);
    const row = (name, r, ratio) => console.log(
      `${String(clients).padStart(7)} | ${name.padEnd(28)} | ${String(r.requests).padStart(8)} | ${r.perSecond.toFixed(0).padStart(7)} | ${r.p50.toFixed(2).padStart(6)} | ${r.p99.toFixed(2).padStart(6)} | ${ratio}`);
    row('baseline (no database)', base, '1.00');
    row('own profile, RLS, 1 row', profile, (profile.perSecond / base.perSecond).toFixed(2));
    row('messages page, RLS, 50 rows', select, (select.perSecond / base.perSecond).toFixed(2));
  }
  agent.destroy();
  console.log('targets: p50 <= 2 ms at 1 client; >= 3,000 req/s at 8 clients');
} finally {
  await backend.dispose();
}
