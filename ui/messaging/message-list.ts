// How the message list changes: history pages and live change events.

export const PAGE_SIZE = 50;
export const LOAD_OLDER_THRESHOLD_PX = 80;

/** The fields every message view reads; direct messages add their channel column. */
export interface MessageRecord {
  id: string;
  content: string;
  author_id: string;
  created_at: string;
  edited_at: string | null;
  attachment_url: string | null;
  attachment_name: string | null;
  attachment_type: string | null;
}

/** A page arrives newest first; the list holds oldest first. */
export function pageToList<T>(rows: readonly T[]): T[] {
  return [...rows].reverse();
}

/**
 * The newest page again (the catch-up after subscribing, a reconnect) keeps the records it
 * finds unchanged, and the list itself when nothing changed: the rows drawn from them are then
 * left alone instead of being drawn again.
 */
export function keepUnchanged<T extends { id: string }>(previous: readonly T[], next: readonly T[]): readonly T[] {
  if (previous.length === 0) return next;
  const known = new Map(previous.map((m) => [m.id, m]));
  let same = previous.length === next.length;
  const kept = next.map((row, i) => {
    const old = known.get(row.id);
    const keep = old !== undefined && sameFields(old, row);
    if (!keep || previous[i] !== old) same = false;
    return keep ? old : row;
  });
  return same ? previous : kept;
}

function sameFields<T extends object>(a: T, b: T): boolean {
  const keys = Object.keys(b) as (keyof T)[];
  return keys.length === Object.keys(a).length && keys.every((k) => a[k] === b[k]);
}

/** The listed records written before `oldest` (a page's first record), in list order. */
export function olderThan<T extends { id: string; created_at: string }>(list: readonly T[], oldest: T): T[] {
  return list.filter((m) => m.created_at < oldest.created_at && m.id !== oldest.id);
}

export function hasMoreAfterPage(rows: readonly unknown[]): boolean {
  return rows.length === PAGE_SIZE;
}

/**
 * Live INSERT. The channel is subscribed before the history is requested, so a row
 * written meanwhile can come both in the page and as an event: a listed id is ignored.
 */
export function applyInsert<T extends { id: string }>(list: readonly T[], row: T): readonly T[] {
  return list.some((m) => m.id === row.id) ? list : [...list, row];
}

export function applyUpdate<T extends { id: string }>(list: readonly T[], row: T): readonly T[] {
  const i = list.findIndex((m) => m.id === row.id);
  if (i < 0) return list;
  const next = list.slice();
  next[i] = row;
  return next;
}

export function applyDelete<T extends { id: string }>(list: readonly T[], id: string): readonly T[] {
  return list.some((m) => m.id === id) ? list.filter((m) => m.id !== id) : list;
}

export type LiveMessageEvent<T> =
  | { kind: 'INSERT'; row: T }
  | { kind: 'UPDATE'; row: T }
  | { kind: 'DELETE'; id: string };

export function applyLiveEvent<T extends { id: string }>(list: readonly T[], event: LiveMessageEvent<T>): readonly T[] {
  switch (event.kind) {
    case 'INSERT':
      return applyInsert(list, event.row);
    case 'UPDATE':
      return applyUpdate(list, event.row);
    case 'DELETE':
      return applyDelete(list, event.id);
  }
}

/**
 * A history page replaces the list; the live events that arrived while it was on
 * its way are replayed on top, in arrival order, so none is lost and none doubles.
 */
export function pageWithReplay<T extends { id: string }>(rows: readonly T[], events: readonly LiveMessageEvent<T>[]): readonly T[] {
  return events.reduce<readonly T[]>((list, e) => applyLiveEvent(list, e), pageToList(rows));
}

/** Older page in front of the list (rows newest first, as they come back). */
export function prependOlder<T extends { id: string }>(list: readonly T[], rows: readonly T[]): T[] {
  const ids = new Set(list.map((m) => m.id));
  return [...pageToList(rows).filter((m) => !ids.has(m.id)), ...list];
}

/** Scroll offset that keeps the message under the user's eye after rows were put in front. */
export function keptScrollTop(before: { scrollHeight: number; scrollTop: number }, newScrollHeight: number): number {
  return newScrollHeight - before.scrollHeight + before.scrollTop;
}
