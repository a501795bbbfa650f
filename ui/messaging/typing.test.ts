import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TypingThrottle, TypingTracker, typingText, type TypingEntry } from './typing';

describe('TypingThrottle', () => {
  it('lets at most one notice through every 3000 ms', () => {
    let now = 10_000;
    const throttle = new TypingThrottle(() => now);
    const sent: number[] = [];
    for (; now < 17_000; now += 500) if (throttle.take()) sent.push(now);
    expect(sent).toEqual([10_000, 13_000, 16_000]);
  });
});

describe('TypingTracker', () => {
  let entries: TypingEntry[] = [];
  let tracker: TypingTracker;
  beforeEach(() => {
    vi.useFakeTimers();
    entries = [];
    tracker = new TypingTracker((e) => (entries = e));
  });
  afterEach(() => vi.useRealTimers());

  it('keeps one entry for a user typing every second and drops it 4000 ms after the last notice', () => {
    for (let i = 0; i < 5; i++) {
      tracker.receive({ user_id: 'b', username: i === 0 ? 'Bia' : 'renamed' }, 'me');
      vi.advanceTimersByTime(1000);
    }
    expect(entries).toEqual([{ user_id: 'b', username: 'Bia' }]);
    vi.advanceTimersByTime(2999);
    expect(entries).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(entries).toEqual([]);
  });

  it('ignores own and incomplete notices', () => {
    tracker.receive({ user_id: 'me', username: 'Eu' }, 'me');
    tracker.receive({ user_id: 'x' }, 'me');
    tracker.receive({ username: 'y' }, 'me');
    tracker.receive(null, 'me');
    expect(entries).toEqual([]);
  });

  it('reset forgets entries and their timers', () => {
    tracker.receive({ user_id: 'b', username: 'Bia' }, 'me');
    tracker.reset();
    tracker.receive({ user_id: 'c', username: 'Caio' }, 'me');
    vi.advanceTimersByTime(3999);
    expect(entries.map((e) => e.user_id)).toEqual(['c']);
  });
});

it.each([
  [[], ''],
  [[{ user_id: 'a', username: 'Ana' }], 'Ana está digitando…'],
  [[{ user_id: 'a', username: 'Ana' }, { user_id: 'b', username: 'Bia' }], '2 pessoas estão digitando…'],
])('typing line for %j', (list, text) => {
  expect(typingText(list)).toBe(text);
});
