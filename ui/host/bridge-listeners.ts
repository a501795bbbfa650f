// The bridge listeners one part of a page owns. Registering is asynchronous, so a part torn down while a
// registration is still under way would otherwise leave that listener behind for good.
import type { BridgeEventName, BridgeEventPayloads } from './bridge-events';
import { hostListen } from './host';

export class BridgeListeners {
  private stops: (() => Promise<void>)[] = [];
  private stopped = false;

  /** Resolves to false when stop() came first; the listener is then already removed again. */
  async listen<E extends BridgeEventName>(event: E, handler: (payload: BridgeEventPayloads[E]) => void): Promise<boolean> {
    const stop = await hostListen(event, (payload) => {
      // Events already on their way when the part stopped.
      if (!this.stopped) handler(payload);
    });
    if (this.stopped) {
      await stop();
      return false;
    }
    this.stops.push(stop);
    return true;
  }

  async stop(): Promise<void> {
    this.stopped = true;
    const stops = this.stops;
    this.stops = [];
    await Promise.all(stops.map((stop) => stop()));
  }
}
