// Coalesces changes to one update per drawn frame: only the newest value is applied. A hidden page
// draws no frames while the overlay still follows its record, so there the value applies at once.

export type FrameScheduler = (run: () => void) => void;

export function browserFrames(): FrameScheduler | null {
  if (typeof requestAnimationFrame !== 'function' || typeof document === 'undefined') return null;
  return (run) => (document.hidden ? run() : void requestAnimationFrame(run));
}

export class PerFrame<T> {
  private pending: { value: T } | null = null;
  private scheduled = false;

  constructor(
    private readonly apply: (value: T) => void,
    private readonly frames: FrameScheduler | null,
  ) {}

  /** The value that will be applied next, if one waits. */
  get waiting(): T | undefined {
    return this.pending?.value;
  }

  push(value: T): void {
    if (!this.frames) return this.apply(value);
    this.pending = { value };
    if (this.scheduled) return;
    this.scheduled = true;
    this.frames(() => {
      this.scheduled = false;
      this.flush();
    });
  }

  /** Applies a waiting value now. */
  flush(): void {
    const pending = this.pending;
    this.pending = null;
    if (pending) this.apply(pending.value);
  }
}
