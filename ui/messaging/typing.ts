// Typing notices: how often this user announces typing, and how long others stay marked.

export const TYPING_NOTICE_THROTTLE_MS = 3000;
export const TYPING_MARK_LIFETIME_MS = 4000;

export interface TypingEntry {
  user_id: string;
  username: string;
}

/** Throttle for outgoing notices. One per page: it survives channel changes on purpose. */
export class TypingThrottle {
  private lastSentAt = Number.NEGATIVE_INFINITY;

  constructor(private readonly now: () => number = Date.now) {}

  /** True (and records the send) when a notice may go out now. */
  take(): boolean {
    const t = this.now();
    if (t - this.lastSentAt < TYPING_NOTICE_THROTTLE_MS) return false;
    this.lastSentAt = t;
    return true;
  }
}

/** Who is typing in the open channel; each entry expires 4000 ms after that user's last notice. */
export class TypingTracker {
  private timers = new Map<string, ReturnType<typeof setTimeout>>();
  private list: TypingEntry[] = [];

  constructor(private readonly onChange: (entries: TypingEntry[]) => void) {}

  get entries(): readonly TypingEntry[] {
    return this.list;
  }

  receive(payload: unknown, currentUserId: string | null): void {
    const { user_id, username } = (payload ?? {}) as Partial<Record<string, unknown>>;
    if (typeof user_id !== 'string' || !user_id || typeof username !== 'string' || !username) return;
    if (user_id === currentUserId) return;
    const running = this.timers.get(user_id);
    if (running) clearTimeout(running);
    if (!this.list.some((e) => e.user_id === user_id)) this.update([...this.list, { user_id, username }]);
    this.timers.set(
      user_id,
      setTimeout(() => {
        this.timers.delete(user_id);
        this.update(this.list.filter((e) => e.user_id !== user_id));
      }, TYPING_MARK_LIFETIME_MS),
    );
  }

  reset(): void {
    for (const t of this.timers.values()) clearTimeout(t);
    this.timers.clear();
    if (this.list.length) this.update([]);
  }

  private update(next: TypingEntry[]): void {
    this.list = next;
    this.onChange(next);
  }
}

export function typingText(entries: readonly TypingEntry[]): string {
  const [first] = entries;
  if (!first) return '';
  if (entries.length === 1) return `${first.username} está digitando…`;
  return `${entries.length} pessoas estão digitando…`;
}
