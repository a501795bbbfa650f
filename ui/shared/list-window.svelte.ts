// A scrolling list that renders only the rows near its viewport: it measures each rendered row
// (marked with `data-id` and the `measure` action) and follows the scroller's offset.
import { HeightBook, OVERSCAN_PX, prependedHeight, windowRange, type WindowRange } from './list-window';

export class ListWindow {
  private readonly heights = new HeightBook();
  private measured = $state(0);
  private viewport = $state({ top: 0, height: 0 });
  private sizes: ResizeObserver | null = null;
  private last: WindowRange | null = null;
  private lastIds: readonly string[] = [];
  /**
   * Height put in front of the rows since the scroller's offset was last read. The list's owner
   * scrolls by as much to keep its rows in place; until the offset is read again, the window
   * counts it already, so the rows on screen stay rendered instead of being drawn twice.
   */
  private shift = 0;

  constructor(
    private readonly windowFrom: number,
    private readonly overscan = OVERSCAN_PX,
  ) {}

  range(ids: readonly string[], atEnd: boolean): WindowRange {
    void this.measured;
    if (ids !== this.lastIds) {
      this.shift += prependedHeight(this.lastIds, ids, this.heights);
      this.lastIds = ids;
    }
    const { top, height } = this.viewport;
    const next = windowRange(ids, this.heights, { top: top + this.shift, height, atEnd }, this.windowFrom, this.overscan);
    // The same range as the same object: each measurement or scroll would otherwise redo
    // everything drawn from it even when no row comes or goes.
    const last = this.last;
    if (last && last.start === next.start && last.end === next.end && last.before === next.before && last.after === next.after) return last;
    return (this.last = next);
  }

  /** Forgets rows no longer listed. */
  keepOnly(ids: readonly string[]): void {
    this.heights.keepOnly(new Set(ids));
  }

  /** Scroll and resize handler of the scroller. */
  noteViewport(scroller: HTMLElement): void {
    const { scrollTop: top, clientHeight: height } = scroller;
    // The offset read now includes any shift: a new viewport even when the numbers are the same.
    const shifted = this.shift !== 0;
    this.shift = 0;
    if (shifted || this.viewport.top !== top || this.viewport.height !== height) this.viewport = { top, height };
  }

  /** Action for each rendered row (which carries `data-id`). */
  measure = (node: HTMLElement) => {
    this.sizes ??= new ResizeObserver((entries) => {
      let changed = false;
      for (const entry of entries) {
        const id = (entry.target as HTMLElement).dataset.id;
        if (id) changed = this.heights.set(id, (entry.target as HTMLElement).offsetHeight) || changed;
      }
      if (changed) this.measured++;
    });
    this.sizes.observe(node);
    return { destroy: () => this.sizes?.unobserve(node) };
  };

  destroy(): void {
    this.sizes?.disconnect();
    this.sizes = null;
  }
}
