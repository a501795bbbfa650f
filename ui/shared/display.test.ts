import { describe, expect, it } from 'vitest';
import { initialsOf } from './initials';
import { colorFromId, palette } from './palette';
import { formatTime } from './time-format';

describe('initialsOf', () => {
  it.each([
    ['ana', 'AN'],
    ['Maria', 'MA'],
    ['joao.silva', 'JS'],
    ['maria clara', 'MC'],
    ['  ana_beatriz-souza  ', 'AB'],
    ['x', 'X'],
    ['_._', '?'],
    ['   ', '?'],
    ['', '?'],
    ['😀😃 b', '😀B'],
  ])('%j → %j', (name, initials) => {
    expect(initialsOf(name)).toBe(initials);
  });
});

describe('colorFromId', () => {
  it.each([
    // h starts at 7: the empty id gives palette[7 mod 6].
    ['', '#22D3EE'],
    // 'a' = 97: (7·31 + 97) mod 997 = 314, 314 mod 6 = 2.
    ['a', '#F59E0B'],
    // (314·31 + 98) mod 997 = 9832 mod 997 = 859, 859 mod 6 = 1.
    ['ab', '#22D3EE'],
  ])('%j → %s', (id, color) => {
    expect(colorFromId(id)).toBe(color);
  });

  it('gives a palette colour for a real id', () => {
    expect(palette).toContain(colorFromId('3f2b8c4e-1d2a-4c5b-9e8f-0a1b2c3d4e5f'));
  });
});

describe('formatTime', () => {
  it('gives two-digit hour and minute in local time', () => {
    const at = new Date(2026, 0, 5, 9, 5);
    expect(formatTime(at.toISOString())).toBe('09:05');
    expect(formatTime(new Date(2026, 0, 5, 23, 59).toISOString())).toBe('23:59');
    expect(formatTime(new Date(2026, 0, 5, 0, 0).getTime())).toBe('00:00');
  });

  it.each([['not a time'], [''], [null], [undefined]])('unparseable %j gives ""', (value) => {
    expect(formatTime(value as string)).toBe('');
  });
});
