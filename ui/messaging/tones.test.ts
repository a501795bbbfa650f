import { expect, it } from 'vitest';
import { contextCloseDelayMs, noteStarts } from './tones';

it('overlaps notes by 40 % and closes the context after all notes plus 200 ms', () => {
  expect(noteStarts(2, 110, 5)).toEqual([5, 5 + 0.066]);
  expect(contextCloseDelayMs(2, 110)).toBe(420);
});
