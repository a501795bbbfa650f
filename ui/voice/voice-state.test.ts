import { describe, expect, it } from 'vitest';
import { VoiceState } from './voice-state.svelte';

describe('speaking marks', () => {
  it('follow every change of the speaking list, including users read before they ever spoke', () => {
    const state = new VoiceState();
    expect(state.isSpeaking('b')).toBe(false);
    const steps: [string[], Record<string, boolean>][] = [
      [['a', 'b'], { a: true, b: true, c: false }],
      [['b', 'c'], { a: false, b: true, c: true }],
      [[], { a: false, b: false, c: false }],
    ];
    for (const [list, marks] of steps) {
      state.speaking = list;
      expect(state.speaking).toEqual(list);
      expect(Object.fromEntries(Object.keys(marks).map((id) => [id, state.isSpeaking(id)]))).toEqual(marks);
    }
  });
});
