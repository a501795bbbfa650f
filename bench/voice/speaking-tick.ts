// One speaking-detector tick: the own analyser plus 8 peers (512 samples each), against a tick
// with the own analyser alone, measured in the same run. Target: ≤ 1 ms per tick.
// Run: npx vite-node bench/voice/speaking-tick.ts
import { SpeakingDetector, type SpeakingInputs } from '../../ui/voice/speaking';
import type { LevelSource } from '../../ui/voice/voice-types';

const ROUNDS = 20_000;

/** Real byte arrays with a tone in them, as an analyser would hand them over. */
function analyser(phase: number): LevelSource {
  const frame = Uint8Array.from({ length: 512 }, (_, i) => 128 + Math.round(40 * Math.sin(i / 7 + phase)));
  return { fftSize: 512, getByteTimeDomainData: (array) => array.set(frame) };
}

function perTickMicroseconds(peers: number): number {
  const own = analyser(0);
  const peerList = Array.from({ length: peers }, (_, i) => [`user-${i}`, analyser(i + 1)] as [string, LevelSource]);
  let flip = false;
  const inputs = (): SpeakingInputs => {
    // Alternate who is heard so that publishing (the change path) runs too.
    flip = !flip;
    return { ownId: 'me', local: { analyser: own, trackEnabled: flip }, sensitivity: 60, peers: peerList };
  };
  const detector = new SpeakingDetector(inputs, () => {});
  for (let i = 0; i < 2_000; i++) detector.tick();
  const start = performance.now();
  for (let i = 0; i < ROUNDS; i++) detector.tick();
  return ((performance.now() - start) / ROUNDS) * 1000;
}

const alone = perTickMicroseconds(0);
const eight = perTickMicroseconds(8);
console.log(`speaking tick, own analyser only: ${alone.toFixed(1)} µs`);
console.log(`speaking tick, own + 8 peers:     ${eight.toFixed(1)} µs (${(eight / alone).toFixed(1)}× the single analyser; target ≤ 1000 µs)`);
