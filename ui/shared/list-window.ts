// Which rows of a long list are put in the page: those near the viewport, with spacers standing
// in for the rest, so a list of thousands costs about what one of a screenful does.

/** Rendered beyond each edge of the viewport by default, so scrolling shows laid-out rows. */
export const OVERSCAN_PX = 1200;
/** Height assumed for a row not yet measured, until some have been. */
export const DEFAULT_HEIGHT_PX = 64;

export interface WindowRange {
  /** First rendered index. */
  start: number;
  /** One past the last rendered index. */
  end: number;
  /** Height standing in for the rows before `start`. */
  before: number;
  /** Height standing in for the rows from `end` on. */
  after: number;
}

export interface Viewport {
  /** Scroll offset of the viewport's top within the list content. */
  top: number;
  height: number;
  /** Following the last row: the window ends with it whatever the offset says. */
  atEnd: boolean;
}

/** Measured heights by row id, with the mean standing in for the unmeasured. */
export class HeightBook {
  private readonly heights = new Map<string, number>();
  private total = 0;

  /** Returns whether the height changed. */
  set(id: string, height: number): boolean {
    const old = this.heights.get(id);
    if (old === height) return false;
    this.total += height - (old ?? 0);
    this.heights.set(id, height);
    return true;
  }

  estimate(): number {
    return this.heights.size === 0 ? DEFAULT_HEIGHT_PX : this.total / this.heights.size;
  }

  of(id: string, estimate: number): number {
    return this.heights.get(id) ?? estimate;
  }

  /** Drops the heights of rows no longer listed (another channel was opened). */
  keepOnly(ids: ReadonlySet<string>): void {
    for (const [id, height] of this.heights) {
      if (ids.has(id)) continue;
      this.heights.delete(id);
      this.total -= height;
    }
  }
}

/** Up to `windowFrom` rows every one is rendered; beyond, the viewport and `overscan` pixels each side. */
export function windowRange(ids: readonly string[], book: HeightBook, view: Viewport, windowFrom: number, overscan = OVERSCAN_PX): WindowRange {
  const count = ids.length;
  if (count <= windowFrom) return { start: 0, end: count, before: 0, after: 0 };
  const estimate = book.estimate();
  const height = (i: number) => book.of(ids[i]!, estimate);
  if (view.atEnd) {
    let start = count;
    let covered = 0;
    while (start > 0 && covered < view.height + overscan) covered += height(--start);
    let before = 0;
    for (let i = 0; i < start; i++) before += height(i);
    return { start, end: count, before, after: 0 };
  }
  const from = view.top - overscan;
  const to = view.top + view.height + overscan;
  let start = 0;
  let before = 0;
  while (start < count - 1 && before + height(start) <= from) before += height(start++);
  let end = start;
  let offset = before;
  while (end < count && offset < to) offset += height(end++);
  let after = 0;
  for (let i = end; i < count; i++) after += height(i);
  return { start, end, before, after };
}

/**
 * Height of the rows `next` puts in front of `previous`'s first row (an older page came), or 0
 * when it is not `previous` with rows in front. Costs the rows put in front, not the list.
 */
export function prependedHeight(previous: readonly string[], next: readonly string[], book: HeightBook): number {
  const first = previous[0];
  if (first === undefined || next.length <= previous.length || next[0] === first) return 0;
  const put = next.indexOf(first);
  if (put <= 0) return 0;
  const estimate = book.estimate();
  let height = 0;
  for (let i = 0; i < put; i++) height += book.of(next[i]!, estimate);
  return height;
}

/** A rendered row's place in the whole list: a windowed list still tells assistive technology each row's position and its full size. */
export interface RowPlace {
  'aria-posinset': number;
  'aria-setsize': number;
}

/** The place of the `index`-th rendered row of `range` in a list of `count`, spread onto the row. */
export function rowPlace(range: WindowRange, index: number, count: number): RowPlace {
  return { 'aria-posinset': range.start + index + 1, 'aria-setsize': count };
}
