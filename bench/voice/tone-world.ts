// The voice benchmarks' world: the shared bench world whose fake microphones play the test tone.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fakeMicrophoneArgs, writeToneFile } from '../../tests/e2e/voice/support';
import { withBenchWorld, type BenchWorld } from '../lib/bench-world';

export async function withToneBenchWorld(run: (world: BenchWorld) => Promise<void>): Promise<void> {
  const folder = await mkdtemp(join(tmpdir(), 'kivoro-bench-voice-'));
  try {
    await withBenchWorld(run, fakeMicrophoneArgs(await writeToneFile(folder)));
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}
