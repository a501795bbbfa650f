// A reload answers with new objects even when nothing changed; handing those to a keyed list
// would redraw every row. Rows equal to the ones shown keep their old objects.

/** Whether two values read from the backend hold the same data (plain objects, arrays, primitives). */
export function sameData(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => Object.hasOwn(b, key) && sameData((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]));
}

/**
 * `next`, with each row equal to a row of `old` (found by `key`) replaced by that old object;
 * `old` itself when nothing changed at all, order included.
 */
export function keepUnchanged<T>(old: T[], next: T[], key: (row: T) => string): T[] {
  const shown = new Map(old.map((row) => [key(row), row]));
  let same = old.length === next.length;
  const merged = next.map((row, i) => {
    const before = shown.get(key(row));
    if (before === undefined || !sameData(before, row)) {
      same = false;
      return row;
    }
    if (old[i] !== before) same = false;
    return before;
  });
  return same ? old : merged;
}
