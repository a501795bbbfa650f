import { afterEach, describe, expect, it, vi } from 'vitest';
import { marksUnread, readLastRead, storeLastRead, unreadFilter } from './unread';

const row = { channel_id: 'c2', author_id: 'other', created_at: '2025-03-01T18:04:05.123+00:00' };

describe('marksUnread', () => {
  it.each<[string, typeof row, string | null, boolean, string?]>([
    ['a channel that is not selected, never read', row, null, true],
    ['the selected channel', row, null, false, 'c2'],
    ['own message', { ...row, author_id: 'me' }, null, false],
    ['last read after the message (clock ahead of the backend)', row, '2025-03-01T18:05:00.000Z', false],
    ['last read equal in text order', { ...row, created_at: '2025-03-01T18:04:05.123Z' }, '2025-03-01T18:04:05.123Z', false],
    ['last read before the message', row, '2025-03-01T18:04:05.000Z', true],
  ])('%s', (_name, r, lastRead, expected, selected = 'c1') => {
    expect(marksUnread(r, selected, 'me', lastRead)).toBe(expected);
  });
});

describe('last-read times', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('are stored as ISO UTC text with milliseconds', () => {
    const map = new Map<string, string>();
    vi.stubGlobal('localStorage', { getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v) });
    storeLastRead('c1', new Date(Date.UTC(2025, 2, 1, 18, 4, 5, 123)));
    expect(readLastRead('c1')).toBe('2025-03-01T18:04:05.123Z');
  });

  it('read as absent when storage fails, and a failed write throws nothing', () => {
    const fail = () => {
      throw new Error('denied');
    };
    vi.stubGlobal('localStorage', { getItem: fail, setItem: fail });
    expect(() => storeLastRead('c1')).not.toThrow();
    expect(readLastRead('c1')).toBe(null);
  });
});

it('filters the text channels joined by commas without spaces', () => {
  expect(unreadFilter(['a', 'b'])).toBe('channel_id=in.(a,b)');
});
