// Short interface tones made with oscillators, each sequence in its own audio context.

export const DEFAULT_NOTE_MS = 110;
export const DEFAULT_PEAK_GAIN = 0.15;
export const FINAL_GAIN = 0.0001; // exponential ramps cannot reach 0
export const NEXT_NOTE_OFFSET = 0.6; // consecutive notes overlap by 40 %
export const CONTEXT_CLOSE_EXTRA_MS = 200;

export interface ToneSpec {
  frequencies: readonly number[];
  noteMs: number;
  peakGain: number;
}

export const SOUNDS = {
  voiceJoined: { frequencies: [440, 660], noteMs: 110, peakGain: 0.15 },
  voiceLeft: { frequencies: [660, 440], noteMs: 110, peakGain: 0.15 },
  mute: { frequencies: [320], noteMs: 45, peakGain: 0.09 },
  message: { frequencies: [880], noteMs: 90, peakGain: 0.09 },
  participantJoinedFallback: { frequencies: [520, 780], noteMs: 110, peakGain: 0.15 },
} as const satisfies Record<string, ToneSpec>;

export const JOIN_SOUND_VOLUME = 0.5;

/** Start times (seconds, from the context's current time) of each note. */
export function noteStarts(count: number, noteMs: number, t0 = 0): number[] {
  return Array.from({ length: count }, (_, i) => t0 + (i * NEXT_NOTE_OFFSET * noteMs) / 1000);
}

export function contextCloseDelayMs(count: number, noteMs: number): number {
  return noteMs * count + CONTEXT_CLOSE_EXTRA_MS;
}

type AudioContextCtor = new () => AudioContext;

function audioContextCtor(): AudioContextCtor | null {
  const g = globalThis as unknown as { AudioContext?: AudioContextCtor; webkitAudioContext?: AudioContextCtor };
  return g.AudioContext ?? g.webkitAudioContext ?? null;
}

/** Plays the notes unless muted; every failure (no audio, blocked context) is ignored. */
export function playTones(
  muted: boolean,
  frequencies: readonly number[],
  noteMs: number = DEFAULT_NOTE_MS,
  peakGain: number = DEFAULT_PEAK_GAIN,
): void {
  if (muted || frequencies.length === 0) return;
  try {
    const Ctor = audioContextCtor();
    if (!Ctor) return;
    const ctx = new Ctor();
    const seconds = noteMs / 1000;
    const starts = noteStarts(frequencies.length, noteMs, ctx.currentTime);
    frequencies.forEach((frequency, i) => {
      const t = starts[i] ?? ctx.currentTime;
      const osc = ctx.createOscillator();
      const gain = ctx.createGain();
      osc.type = 'sine';
      osc.frequency.value = frequency;
      gain.gain.setValueAtTime(peakGain, t);
      gain.gain.exponentialRampToValueAtTime(FINAL_GAIN, t + seconds);
      osc.connect(gain);
      gain.connect(ctx.destination);
      osc.start(t);
      osc.stop(t + seconds);
    });
    setTimeout(() => {
      ctx.close().catch(() => {});
    }, contextCloseDelayMs(frequencies.length, noteMs));
  } catch {
    // No audio facility: tones are a nicety.
  }
}
