import { describe, expect, it } from 'vitest';
import { palette } from './palette';
import { contrastRatio, MIN_TEXT_CONTRAST, readableOnDark, textOn } from './readable-color';

describe('readableOnDark', () => {
  it.each([...palette])('%s reads on the dark surfaces and keeps its hue', (color) => {
    const shown = readableOnDark(color);
    expect(contrastRatio(shown, '#1b1b22')).toBeGreaterThanOrEqual(MIN_TEXT_CONTRAST);
    if (contrastRatio(color, '#1b1b22') >= MIN_TEXT_CONTRAST) expect(shown).toBe(color);
  });

  it('passes values it cannot read through unchanged', () => {
    expect(readableOnDark('var(--tx2)')).toBe('var(--tx2)');
  });
});

describe('textOn', () => {
  it.each([...palette])('initials on %s meet the contrast minimum', (color) => {
    expect(contrastRatio(textOn(color), color)).toBeGreaterThanOrEqual(MIN_TEXT_CONTRAST);
  });
});
