import { describe, expect, it } from 'vitest';
import { applyLiveEvent, hasMoreAfterPage, keepUnchanged, keptScrollTop, pageWithReplay, prependOlder, type LiveMessageEvent } from './message-list';

type M = { id: string; content: string };
const m = (id: string, content = id): M => ({ id, content });

describe('live events', () => {
  it('ignores an INSERT whose id is already listed (subscription opened before the history)', () => {
    const list = [m('1'), m('2')];
    expect(applyLiveEvent(list, { kind: 'INSERT', row: m('2', 'again') })).toBe(list);
    expect(applyLiveEvent(list, { kind: 'INSERT', row: m('3') })).toEqual([m('1'), m('2'), m('3')]);
  });

  it('UPDATE replaces in place; UPDATE and DELETE of an absent id change nothing', () => {
    const list = [m('1'), m('2')];
    expect(applyLiveEvent(list, { kind: 'UPDATE', row: m('1', 'edited') })).toEqual([m('1', 'edited'), m('2')]);
    expect(applyLiveEvent(list, { kind: 'UPDATE', row: m('9') })).toBe(list);
    expect(applyLiveEvent(list, { kind: 'DELETE', id: '9' })).toBe(list);
    expect(applyLiveEvent(list, { kind: 'DELETE', id: '1' })).toEqual([m('2')]);
  });
});

describe('history page with events that arrived while it was loading', () => {
  it('keeps a message written while the channel opened, once, and applies edits and deletes', () => {
    // The page (newest first) already holds 3; 4 was written after the query ran.
    const page = [m('3'), m('2'), m('1')];
    const events: LiveMessageEvent<M>[] = [
      { kind: 'INSERT', row: m('3') },
      { kind: 'INSERT', row: m('4') },
      { kind: 'UPDATE', row: m('2', 'edited') },
      { kind: 'DELETE', id: '1' },
    ];
    expect(pageWithReplay(page, events)).toEqual([m('2', 'edited'), m('3'), m('4')]);
  });
});

describe('the newest page again', () => {
  const listed = [m('1'), m('2'), m('3')];

  it('keeps the list itself when nothing changed', () => {
    expect(keepUnchanged(listed, [m('1'), m('2'), m('3')])).toBe(listed);
  });

  it('keeps unchanged records and takes edited, new and removed ones from the page', () => {
    const next = keepUnchanged(listed, [m('2'), m('3', 'edited'), m('4')]);
    expect(next).toEqual([m('2'), m('3', 'edited'), m('4')]);
    expect(next[0]).toBe(listed[1]);
    // A field the old record lacked counts as a change.
    const withField = { ...m('1'), edited_at: null };
    expect(keepUnchanged(listed, [withField, m('2'), m('3')])[0]).toBe(withField);
  });
});

describe('paging', () => {
  it('more-history follows a full page of 50', () => {
    expect(hasMoreAfterPage(new Array(50))).toBe(true);
    expect(hasMoreAfterPage(new Array(49))).toBe(false);
  });

  it('puts an older page, reversed, in front and keeps the eye on the same message', () => {
    expect(prependOlder([m('3'), m('4')], [m('2'), m('1')])).toEqual([m('1'), m('2'), m('3'), m('4')]);
    expect(keptScrollTop({ scrollHeight: 1000, scrollTop: 40 }, 1600)).toBe(640);
  });
});
