/** Something Escape can close: whether it is open, and how to close it. */
export interface Closable {
  isOpen(): boolean;
  close(): void;
}

/** Escape closes one thing per press: the first open one in the given order. Returns whether it closed one. */
export function closeFirstOpen(order: readonly Closable[]): boolean {
  const first = order.find((item) => item.isOpen());
  first?.close();
  return first !== undefined;
}
