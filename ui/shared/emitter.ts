// A small typed event emitter: `on` returns its own unsubscribe function.

type Handler<P> = (payload: P) => void;

export class Emitter<Events extends object> {
  #handlers = new Map<keyof Events, Set<Handler<never>>>();

  on<E extends keyof Events>(event: E, handler: Handler<Events[E]>): () => void {
    let set = this.#handlers.get(event);
    if (!set) {
      set = new Set();
      this.#handlers.set(event, set);
    }
    set.add(handler as Handler<never>);
    return () => {
      set.delete(handler as Handler<never>);
    };
  }

  emit<E extends keyof Events>(event: E, payload: Events[E]): void {
    const set = this.#handlers.get(event);
    if (!set) return;
    // A copy, so handlers that unsubscribe while running do not skip their neighbours.
    for (const handler of [...set]) (handler as Handler<Events[E]>)(payload);
  }
}
