export const CALL_CLOCK_TICK_MS = 1000;

/** "07:45"; minutes are never wrapped into hours ("100:00"). */
export function formatCallClock(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${pad(Math.floor(whole / 60))}:${pad(whole % 60)}`;
}

/** Counts whole seconds since its start; `onTick` receives the new value. */
export class CallClock {
  private timer: ReturnType<typeof setInterval> | null = null;
  private startedAt = 0;

  constructor(
    private readonly onTick: (elapsedSeconds: number) => void,
    private readonly now: () => number = Date.now,
  ) {}

  start(): void {
    this.stop();
    this.startedAt = this.now();
    this.onTick(0);
    this.timer = setInterval(() => {
      this.onTick(Math.max(0, Math.floor((this.now() - this.startedAt) / 1000)));
    }, CALL_CLOCK_TICK_MS);
  }

  stop(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
    this.onTick(0);
  }
}
