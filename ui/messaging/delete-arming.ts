// Deleting asks for a second click on the same message within this window.
export const DELETE_CONFIRM_WINDOW_MS = 3000;

export class DeleteArming {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private id: string | null = null;

  constructor(private readonly onChange: (armedId: string | null) => void) {}

  get armedId(): string | null {
    return this.id;
  }

  /** Returns true when this click confirms the deletion of `messageId`. */
  click(messageId: string): boolean {
    if (this.id === messageId) {
      this.disarm();
      return true;
    }
    this.cancelTimer();
    this.set(messageId);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.set(null);
    }, DELETE_CONFIRM_WINDOW_MS);
    return false;
  }

  disarm(): void {
    this.cancelTimer();
    if (this.id !== null) this.set(null);
  }

  private cancelTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private set(id: string | null): void {
    this.id = id;
    this.onChange(id);
  }
}
