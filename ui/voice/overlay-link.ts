// The main page's side of the overlay window: when the window should exist, when a record goes out,
// and what the overlay's buttons do.
import type { BridgeEventPayloads, OverlayRecord } from '../host/bridge-events';
import { BridgeListeners } from '../host/bridge-listeners';
import { hostEmit } from '../host/host';

export interface OverlayLinkDeps {
  channelId(): string | null;
  settingOn(): boolean;
  record(): OverlayRecord;
  window: { set(wanted: boolean): Promise<void> };
  toggleMute(): void;
  leave(): Promise<void>;
}

export class OverlayLink {
  private readonly listeners = new BridgeListeners();

  constructor(private readonly deps: OverlayLinkDeps) {}

  /** Listens to the overlay page's events; resolves once both listeners are in place. */
  async start(): Promise<void> {
    await Promise.all([
      this.listeners.listen('voice-overlay-action', (payload) => this.act(payload)),
      // Whatever the voice state and the setting: a fresh overlay page must not wait for the next change.
      this.listeners.listen('voice-overlay-ready', () => void hostEmit('voice-overlay-state', this.deps.record())),
    ]);
  }

  /** Removes the listeners and closes the window; leaving the voice channel is the session's own teardown. */
  async stop(): Promise<void> {
    await Promise.all([this.listeners.stop(), this.deps.window.set(false)]);
  }

  private get shown(): boolean {
    return this.deps.channelId() !== null && this.deps.settingOn();
  }

  applyWindowRule(): Promise<void> {
    return this.deps.window.set(this.shown);
  }

  /** `record` is the one the caller read, so that a reactive caller tracks what it depends on. */
  applyRecordRule(record: OverlayRecord = this.deps.record()): Promise<void> {
    return this.shown ? hostEmit('voice-overlay-state', record) : Promise.resolve();
  }

  private act(payload: BridgeEventPayloads['voice-overlay-action'] | null | undefined): void {
    // An action that arrives after the user left the call is ignored.
    if (this.deps.channelId() === null) return;
    const action = payload && typeof payload === 'object' ? payload.action : undefined;
    if (action === 'mute') this.deps.toggleMute();
    else if (action === 'leave') void this.deps.leave();
  }
}
