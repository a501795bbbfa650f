import { describe, expect, it } from 'vitest';
import { orderedPair } from './direct-pair';

describe('orderedPair', () => {
  it.each([
    ['peer sorts first', 'b0', 'a9', { user_a: 'a9', user_b: 'b0' }],
    ['own id sorts first', 'a9', 'b0', { user_a: 'a9', user_b: 'b0' }],
    // Code units, not locale: an upper-case letter sorts before every lower-case one.
    ['code units, not collation', 'a', 'B', { user_a: 'B', user_b: 'a' }],
    ['prefix sorts first', '1f', '1f0', { user_a: '1f', user_b: '1f0' }],
  ])('%s', (_, me, peer, pair) => {
    expect(orderedPair(me, peer)).toEqual(pair);
    expect(orderedPair(peer, me)).toEqual(pair);
  });
});
