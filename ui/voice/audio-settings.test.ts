import { describe, expect, it } from 'vitest';
import { AudioSettings } from './audio-settings.svelte';

describe('sensitivity', () => {
  it.each([
    [42.6, 43],
    [150, 100],
    [-5, 0],
    [Number.NaN, 60],
  ])('%s is kept as %s', (given, kept) => {
    const settings = new AudioSettings('Space');
    settings.setSensitivity(given);
    expect(settings.sensitivity).toBe(kept);
  });
});
