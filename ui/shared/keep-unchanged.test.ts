import { describe, expect, it } from 'vitest';
import { keepUnchanged, sameData } from './keep-unchanged';

type Row = { id: string; name: string; tags: { id: string }[] };
const row = (id: string, name = id, tags: string[] = []): Row => ({ id, name, tags: tags.map((t) => ({ id: t })) });
const byId = (r: Row) => r.id;

describe('keepUnchanged', () => {
  const old = [row('a', 'Ana', ['t1']), row('b', 'Bia'), row('c', 'Caio')];

  it('hands back the old list itself when a reload brings the same rows', () => {
    expect(keepUnchanged(old, structuredClone(old), byId)).toBe(old);
  });

  it.each([
    ['a name changed', [row('a', 'Ana', ['t1']), row('b', 'Beatriz'), row('c', 'Caio')], ['a', 'c']],
    ['a nested tag changed', [row('a', 'Ana', ['t2']), row('b', 'Bia'), row('c', 'Caio')], ['b', 'c']],
    ['a row joined', [...structuredClone(old), row('d')], ['a', 'b', 'c']],
    ['a row left', structuredClone(old.slice(1)), ['b', 'c']],
    ['the order changed', structuredClone([old[2]!, old[0]!, old[1]!]), ['a', 'b', 'c']],
  ])('when %s: a new list, unchanged rows keep their objects', (_, next, kept) => {
    const merged = keepUnchanged(old, next, byId);
    expect(merged).not.toBe(old);
    expect(merged).toEqual(next);
    expect(merged.filter((r) => old.includes(r)).map(byId).sort()).toEqual(kept);
  });
});

describe('sameData', () => {
  it.each([
    [{ a: 1, b: [1, { c: null }] }, { b: [1, { c: null }], a: 1 }, true],
    [{ a: 1 }, { a: 1, b: undefined }, false],
    [{ a: undefined }, { b: undefined }, false],
    [[1, 2], { 0: 1, 1: 2 }, false],
    [null, {}, false],
    ['1', 1, false],
  ])('%j and %j: %s', (a, b, same) => {
    expect(sameData(a, b)).toBe(same);
    expect(sameData(b, a)).toBe(same);
  });
});
