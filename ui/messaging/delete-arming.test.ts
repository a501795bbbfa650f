import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { DeleteArming } from './delete-arming';

let arming: DeleteArming;
beforeEach(() => {
  vi.useFakeTimers();
  arming = new DeleteArming(() => {});
});
afterEach(() => vi.useRealTimers());

it('a second click within 3000 ms confirms', () => {
  expect(arming.click('a')).toBe(false);
  vi.advanceTimersByTime(2999);
  expect(arming.click('a')).toBe(true);
  expect(arming.armedId).toBe(null);
});

it('after 3000 ms the next click arms again instead of deleting', () => {
  arming.click('a');
  vi.advanceTimersByTime(3000);
  expect(arming.armedId).toBe(null);
  expect(arming.click('a')).toBe(false);
  expect(arming.armedId).toBe('a');
});

it('arming B moves the arming; a click on A then arms A again with a fresh window', () => {
  arming.click('a');
  vi.advanceTimersByTime(2000);
  expect(arming.click('b')).toBe(false);
  expect(arming.click('a')).toBe(false);
  vi.advanceTimersByTime(2999);
  expect(arming.armedId).toBe('a');
  expect(arming.click('a')).toBe(true);
});
