import { describe, expect, it } from 'vitest';
import { applyReactionDelete, applyReactionInsert, mergeReactions, summarise, toggleReaction, type ReactionRecord } from './reactions';

const r = (message_id: string, profile_id: string, emoji: string): ReactionRecord => ({ message_id, profile_id, emoji });

describe('reaction summary', () => {
  it('counts per emoji in first-occurrence order and marks mine', () => {
    const list = [r('m1', 'a', '🔥'), r('m2', 'me', '👍'), r('m1', 'me', '❤️'), r('m1', 'b', '🔥'), r('m1', 'me', '🔥')];
    expect(summarise(list, 'm1', 'me')).toEqual([
      { emoji: '🔥', count: 3, mine: true },
      { emoji: '❤️', count: 1, mine: true },
    ]);
    expect(summarise(list, 'm3', 'me')).toEqual([]);
  });
});

describe('reaction events and toggles', () => {
  const listed = new Set(['m1']);

  it('own toggle then its echo leaves exactly one record; toggling again removes it', () => {
    const mine = r('m1', 'me', '👍');
    const added = toggleReaction([], mine);
    expect(added.write).toBe('insert');
    const afterEcho = applyReactionInsert(added.next, { ...mine }, listed);
    expect(afterEcho).toEqual([mine]);
    const removed = toggleReaction(afterEcho, mine);
    expect(removed).toEqual({ next: [], write: 'delete' });
  });

  it('ignores inserts for messages not listed, applies deletes by the full triple', () => {
    expect(applyReactionInsert([], r('m9', 'a', '👍'), listed)).toEqual([]);
    const held = [r('m1', 'a', '👍'), r('m1', 'a', '🔥'), r('m1', 'b', '👍')];
    expect(applyReactionDelete(held, r('m1', 'a', '👍'))).toEqual([r('m1', 'a', '🔥'), r('m1', 'b', '👍')]);
  });

  it('merging an older page adds only records not already held', () => {
    const held = [r('m1', 'a', '👍')];
    expect(mergeReactions(held, [r('m1', 'a', '👍'), r('m0', 'b', '🔥')])).toEqual([...held, r('m0', 'b', '🔥')]);
  });
});
