import { describe, expect, it } from 'vitest';
import { nameToStore, statusToStore } from './profile-limits';

describe('name and status limits', () => {
  it.each([
    ['  Ana Souza  ', 'Ana Souza'],
    ['   ', null],
    ['', null],
  ])('name %j is stored as %j', (typed, stored) => expect(nameToStore(typed)).toBe(stored));

  it.each([
    ['  disponível  ', 'disponível'],
    ['      ', null],
    ['', null],
    [`  ${'a'.repeat(79)}bc  `, `${'a'.repeat(79)}b`],
    // Trimmed first, then cut: leading spaces do not eat into the 80.
    [`${' '.repeat(10)}${'x'.repeat(80)}`, 'x'.repeat(80)],
    // A cut never splits an emoji in half.
    [`${'x'.repeat(79)}😀😀`, `${'x'.repeat(79)}😀`],
  ])('status %j is stored as %j', (typed, stored) => expect(statusToStore(typed)).toBe(stored));
});
