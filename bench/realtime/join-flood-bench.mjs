// A victim's private join (one database check) on a quiet backend, then while
// other sockets flood the checks: 20 sockets of 30 refused private joins each,
// and one socket sending 20,000 join frames. Ratios are against the quiet p50
// of the same run.
import { randomUUID } from 'node:crypto';
import { LocalBackend } from '../../tests/lib/local-backend.mjs';
import { buildWorld } from '../../tests/realtime/lib/world.mjs';
import { rawSocket } from '../../tests/realtime/lib/raw-socket.mjs';
import { percentile } from '../lib/percentile.mjs';

const ROUNDS = 30;
const FLOOD_SOCKETS = 20;
const JOINS_PER_FLOOD_SOCKET = 30;
const FRAMES_FROM_ONE_SOCKET = 20000;

const ms = (value) => `${value.toFixed(1)} ms`;
const privateJoin = (socket, topic, user) => socket.send(`realtime:${topic}`, 'phx_join', { config: { private: true }, access_token: user.token });

// The victim joins like a page switching channels: slower than its socket's join allowance refills
// (5 per second), so it is never refused for its own pace.
const VICTIM_PAUSE_MS = 250;

async function victimJoin(victim, world) {
  const topic = `messages:${world.c1}`;
  await new Promise((done) => setTimeout(done, VICTIM_PAUSE_MS));
  const started = performance.now();
  const reply = await victim.reply(privateJoin(victim, topic, world.bob), 60000);
  const elapsed = performance.now() - started;
  if (reply.status !== 'ok') throw new Error(`victim refused: ${JSON.stringify(reply)}`);
  await victim.reply(victim.send(`realtime:${topic}`, 'phx_leave', {}));
  return elapsed;
}

// Opens the flood, waits until its first check is answered, times the victim, closes the flood.
// A flooding socket that does not read its answers is dropped by the backend once they pile up;
// that also counts as the flood having reached it.
async function underFlood(backend, world, victim, startFlood) {
  const floods = await startFlood();
  await Promise.race(floods.map((flood) => Promise.race([flood.inbox.until((items) => items.length > 0, 60000), flood.closed])));
  const elapsed = await victimJoin(victim, world);
  floods.forEach((flood) => flood.close());
  return elapsed;
}

async function manySockets(backend, world) {
  const floods = await Promise.all(Array.from({ length: FLOOD_SOCKETS }, () => rawSocket(backend)));
  for (const flood of floods)
    for (let n = 0; n < JOINS_PER_FLOOD_SOCKET; n++) privateJoin(flood, `messages:${randomUUID()}`, world.carol);
  return floods;
}

async function oneSocketOfFrames(backend, world) {
  const flood = await rawSocket(backend);
  flood.socket.on('error', () => {});
  for (let n = 0; n < FRAMES_FROM_ONE_SOCKET; n++) privateJoin(flood, `messages:${randomUUID()}`, world.carol);
  return [flood];
}

const summary = (samples) => ({ p50: percentile(samples, 50), p99: percentile(samples, 99) });

const backend = await LocalBackend.start();
try {
  const world = await buildWorld(backend);
  const victim = await rawSocket(backend);
  const quiet = [];
  const flooded = [];
  const frames = [];
  for (let round = 0; round < ROUNDS; round++) {
    quiet.push(await victimJoin(victim, world));
    flooded.push(await underFlood(backend, world, victim, () => manySockets(backend, world)));
    if (round % 3 === 0) frames.push(await underFlood(backend, world, victim, () => oneSocketOfFrames(backend, world)));
  }
  victim.close();
  const base = summary(quiet);
  console.log(`victim's private join (${ROUNDS} rounds; a new socket per flood, the victim's own socket throughout):`);
  for (const [label, samples] of [
    ['quiet', quiet],
    [`${FLOOD_SOCKETS} sockets × ${JOINS_PER_FLOOD_SOCKET} checks`, flooded],
    [`1 socket × ${FRAMES_FROM_ONE_SOCKET} join frames`, frames],
  ]) {
    const { p50, p99 } = summary(samples);
    console.log(`  ${label.padEnd(30)} p50 ${ms(p50)}, p99 ${ms(p99)} (p50 ×${(p50 / base.p50).toFixed(1)} of quiet)`);
  }
} finally {
  await backend.dispose();
}
