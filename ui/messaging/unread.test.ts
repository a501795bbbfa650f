import { describe, expect, it } from 'vitest';
import { marksUnread, readLastRead, storeLastRead, unreadFilter } from './unread';
import type { KeyValueStore } from './local-settings';

const row = { channel_id: 'c2', author_id: 'other', created_at: '2025-03-01T18:04:05.123+00:00' };

describe('marksUnread', () => {
  it.each([
    ['a channel that is not selected, never read', row, null, true],
    ['the selected channel', row, null, false, 'c2'],
    ['own message', { ...row, author_id: 'me' }, null, false],
    ['last read after the message (clock ahead of the backend)', row, '2025-03-01T18:05:00.000Z', false],
    ['last read equal in text order', { ...row, created_at: '2025-03-01T18:04:05.123Z' }, '2025-03-01T18:04:05.123Z', false],
    ['last read before the message', row, '2025-03-01T18:04:05.000Z', true],
  ] as const)('%s', (_name, r, lastRead, expected, selected = 'c1') => {
    expect(marksUnread(r, selected, 'me', lastRead)).toBe(expected);
  });
});

it('stores last-read times as ISO UTC with milliseconds, and storage failures read as absent', () => {
  const map = new Map<string, string>();
  const store: KeyValueStore = { getItem: (k) => map.get(k) ?? null, setItem: (k, v) => void map.set(k, v) };
  storeLastRead('c1', new Date(Date.UTC(2025, 2, 1, 18, 4, 5, 123)), store);
  expect(map.get('kivoro.lastRead.c1')).toBe('2025-03-01T18:04:05.123Z');
  const broken: KeyValueStore = {
    getItem: () => { throw new Error('denied'); },
    setItem: () => { throw new Error('full'); },
  };
  expect(() => storeLastRead('c1', new Date(), broken)).not.toThrow();
  expect(readLastRead('c1', broken)).toBe(null);
});

it('filters the text channels joined by commas without spaces', () => {
  expect(unreadFilter(['a', 'b'])).toBe('channel_id=in.(a,b)');
});
