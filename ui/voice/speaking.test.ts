import { describe, expect, it, vi } from 'vitest';
import { level, localSpeakingThreshold, SpeakingDetector, speakersNow } from './speaking';
import type { LevelSource } from './voice-types';

/** An analyser whose samples swing ±amplitude around the midpoint (RMS = amplitude). */
const analyserAt = (amplitude: number): LevelSource => ({
  fftSize: 512,
  getByteTimeDomainData(array: Uint8Array) {
    array.forEach((_, i) => (array[i] = 128 + (i % 2 ? 1 : -1) * Math.round(amplitude * 128)));
  },
});

describe('speaking levels', () => {
  it.each([
    [0, 0.09],
    [60, 0.042],
    [100, 0.01],
  ])('sensitivity %i gives the local threshold %f', (sensitivity, threshold) => {
    expect(localSpeakingThreshold(sensitivity)).toBeCloseTo(threshold, 10);
  });

  it('reads RMS of the time-domain bytes, 0 for silence', () => {
    expect(level(analyserAt(0))).toBe(0);
    expect(level(analyserAt(0.25))).toBeCloseTo(0.25, 2);
  });

  it('marks the own user only with an enabled track over the local threshold, peers over 0.03', () => {
    const base = { ownId: 'me', sensitivity: 60, peers: [['p1', analyserAt(0.04)], ['p2', analyserAt(0.02)], ['p3', null]] as [string, LevelSource | null][] };
    expect(speakersNow({ ...base, local: { analyser: analyserAt(0.05), trackEnabled: true } })).toEqual(['me', 'p1']);
    expect(speakersNow({ ...base, local: { analyser: analyserAt(0.5), trackEnabled: false } })).toEqual(['p1']);
    expect(speakersNow({ ...base, local: { analyser: analyserAt(0.03), trackEnabled: true } })).toEqual(['p1']);
    expect(speakersNow({ ...base, ownId: null, local: { analyser: analyserAt(0.5), trackEnabled: true } })).toEqual(['p1']);
  });
});

describe('speaking detector', () => {
  it('ticks every 100 ms and publishes only when the set changes, whatever the order', () => {
    vi.useFakeTimers();
    const frames = [['a', 'b'], ['b', 'a'], ['a'], ['a']];
    let frame = 0;
    const publish = vi.fn();
    const detector = new SpeakingDetector(() => {
      const ids = frames[Math.min(frame++, frames.length - 1)]!;
      return { ownId: null, local: null, sensitivity: 60, peers: ids.map((id) => [id, analyserAt(0.5)] as [string, LevelSource]) };
    }, publish);
    detector.start();
    publish.mockClear();
    vi.advanceTimersByTime(400);
    expect(publish.mock.calls).toEqual([[['a', 'b']], [['a']]]);
    detector.stop();
    expect(publish).toHaveBeenLastCalledWith([]);
    vi.advanceTimersByTime(500);
    expect(publish).toHaveBeenCalledTimes(3);
    vi.useRealTimers();
  });

  it('after forgetting a removed speaker, the next tick that still hears the others publishes nothing', () => {
    const publish = vi.fn();
    let ids = ['a', 'b'];
    const detector = new SpeakingDetector(() => ({ ownId: null, local: null, sensitivity: 60, peers: ids.map((id) => [id, analyserAt(0.5)] as [string, LevelSource]) }), publish);
    detector.tick();
    expect(detector.forget('b', ['a', 'b'])).toEqual(['a']);
    expect(detector.forget('z', ['a'])).toBeNull();
    ids = ['a'];
    detector.tick();
    expect(publish).toHaveBeenCalledTimes(1);
  });
});
