import { afterEach, describe, expect, it, vi } from 'vitest';
import { readBoolean, readJson, readText, writeJson, writeText } from './local-store';

function memoryStorage(): Storage {
  const map = new Map<string, string>();
  return {
    get length() {
      return map.size;
    },
    clear: () => map.clear(),
    getItem: (k) => map.get(k) ?? null,
    key: (i) => [...map.keys()][i] ?? null,
    removeItem: (k) => void map.delete(k),
    setItem: (k, v) => void map.set(k, String(v)),
  };
}

function throwingStorage(): Storage {
  const fail = () => {
    throw new DOMException('denied', 'SecurityError');
  };
  return { length: 0, clear: fail, getItem: fail, key: fail, removeItem: fail, setItem: fail };
}

afterEach(() => vi.unstubAllGlobals());

describe('local store', () => {
  it('round-trips values', () => {
    vi.stubGlobal('localStorage', memoryStorage());
    expect(writeText('kivoro.a', 'x')).toBe(true);
    expect(readText('kivoro.a')).toBe('x');
    writeJson('kivoro.b', { n: 1 });
    expect(readJson('kivoro.b', null)).toEqual({ n: 1 });
  });

  it.each([
    ['missing storage', undefined],
    ['storage that throws', throwingStorage()],
  ])('gives the default with %s', (_name, store) => {
    vi.stubGlobal('localStorage', store);
    expect(readText('kivoro.a', 'd')).toBe('d');
    expect(writeText('kivoro.a', 'x')).toBe(false);
    expect(readBoolean('kivoro.c', true)).toBe(true);
  });

  it('gives the default for corrupt or invalid stored values', () => {
    const store = memoryStorage();
    vi.stubGlobal('localStorage', store);
    store.setItem('kivoro.json', '{not json');
    store.setItem('kivoro.flag', 'yes');
    store.setItem('kivoro.num', '"text"');
    expect(readJson('kivoro.json', 7)).toBe(7);
    expect(readBoolean('kivoro.flag', false)).toBe(false);
    expect(readJson('kivoro.num', 0, (v): v is number => typeof v === 'number')).toBe(0);
  });
});
