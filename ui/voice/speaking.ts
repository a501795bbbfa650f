// Who is speaking: one RMS sample per analyser every 100 ms, published only when the set changes.
import type { LevelSource } from './voice-types';

export const SPEAKING_TICK_MS = 100;
export const REMOTE_SPEAKING_THRESHOLD = 0.03;
export const ANALYSER_FFT_SIZE = 512;

/** 0.09 at sensitivity 0 down to 0.01 at 100. */
export function localSpeakingThreshold(sensitivity: number): number {
  return 0.09 - (sensitivity / 100) * 0.08;
}

/** RMS of the analyser's time-domain bytes, each mapped to (b − 128) / 128; 0 for silence. */
let samples = new Uint8Array(ANALYSER_FFT_SIZE);

export function level(analyser: LevelSource): number {
  // One buffer for every reading: ten readings a second per participant would otherwise feed the collector.
  if (samples.length !== analyser.fftSize) samples = new Uint8Array(analyser.fftSize);
  analyser.getByteTimeDomainData(samples);
  let sum = 0;
  for (const byte of samples) {
    const value = (byte - 128) / 128;
    sum += value * value;
  }
  return samples.length === 0 ? 0 : Math.sqrt(sum / samples.length);
}

export interface SpeakingInputs {
  ownId: string | null;
  local: { analyser: LevelSource; trackEnabled: boolean } | null;
  sensitivity: number;
  /** Peers in map order. */
  peers: Iterable<[string, LevelSource | null]>;
}

export function speakersNow(inputs: SpeakingInputs): string[] {
  const ids: string[] = [];
  const { ownId, local } = inputs;
  if (ownId && local && local.trackEnabled && level(local.analyser) >= localSpeakingThreshold(inputs.sensitivity)) ids.push(ownId);
  for (const [userId, analyser] of inputs.peers) {
    if (analyser && level(analyser) >= REMOTE_SPEAKING_THRESHOLD) ids.push(userId);
  }
  return ids;
}

export function speakingKey(ids: readonly string[]): string {
  return [...ids].sort().join('|');
}

/** Runs the ticks and publishes the speaking list on change only. */
export class SpeakingDetector {
  private timer: ReturnType<typeof setInterval> | null = null;
  private lastKey = '';

  constructor(
    private readonly sample: () => SpeakingInputs,
    private readonly publish: (speaking: string[]) => void,
  ) {}

  start(): void {
    this.stop();
    this.timer = setInterval(() => this.tick(), SPEAKING_TICK_MS);
  }

  stop(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
    this.lastKey = '';
    this.publish([]);
  }

  tick(): void {
    const ids = speakersNow(this.sample());
    const key = speakingKey(ids);
    if (key === this.lastKey) return;
    this.lastKey = key;
    this.publish(ids);
  }

  /** A removed peer leaves the list at once; the key follows so the next tick compares right. */
  forget(userId: string, speaking: readonly string[]): string[] | null {
    if (!speaking.includes(userId)) return null;
    const rest = speaking.filter((id) => id !== userId);
    this.lastKey = speakingKey(rest);
    return rest;
  }
}
